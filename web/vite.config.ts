import { defineConfig } from 'vite';

// The server embeds the build output under fixed names, so the bundle is one
// script and one style sheet with those names and nothing else.
export default defineConfig({
  base: '/',
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'react' },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    target: 'es2022',
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-Ep6lob6d.js',
        chunkFileNames: 'assets/index-Ep6lob6d.js',
        assetFileNames: (info) => {
          const names = info.names ?? [];
          if (names.some((n) => n.endsWith('.css'))) return 'assets/index-Cedh2w7n.css';
          return 'assets/[name][extname]';
        },
        codeSplitting: false,
      },
    },
  },
});
