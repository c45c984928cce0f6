// The capture commands: text captures, staged proposals and their review,
// and the website account sent by a browser plug-in page.
#include "commands/table.h"

namespace commands {

void add_capture_commands(Table& table) {
  // Served once the vault service and the capture operations are part of
  // this build.
  for (const char* name : {"begin_text_capture", "capture_website_account", "stage_proposal", "revise_proposal",
                           "confirm_proposal", "undo_proposal", "dismiss_capture"}) {
    table.emplace(name, unsupported);
  }
}

}  // namespace commands
