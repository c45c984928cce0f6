// The file commands: the redacted export and the import of an export file.
#include "commands/table.h"

namespace commands {

void add_file_commands(Table& table) {
  // Served once the vault service is part of this build.
  for (const char* name : {"export_redacted", "preview_varnel_json", "import_varnel_json"}) {
    table.emplace(name, unsupported);
  }
}

}  // namespace commands
