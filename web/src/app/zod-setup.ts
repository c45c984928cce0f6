// The page's Content-Security-Policy forbids eval, so zod must never compile
// its parsers with new Function. Imported first by main.tsx, before any module
// that builds a schema.

import { z } from 'zod';

z.config({ jitless: true });
