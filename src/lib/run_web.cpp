/*
 * Reads the settings, starts the HTTP server, then blocks in the maintenance loop; each early
 * return carries the message of the first step that failed.
 */
#include "lib/run_web.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#include "commands/table.h"
#include "http/server.h"
#include "lib/environment.h"
#include "lib/hardening.h"
#include "lib/maintenance.h"
#include "lib/startup.h"
#include "lib/vault_link.h"

namespace lib {

std::string run_web() {
  harden_process();
  // A client that goes away mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  Environment env = process_environment();

  auto directory = data_directory(env);
  if (!directory) return directory.message();
  if (core::Check failed = create_data_directory(*directory)) return *failed;

  std::string listen = listen_address(env);

  auto origin = site_origin(env);
  if (!origin) return origin.message();

  auto token = access_token(env, listen);
  if (!token) return token.message();

  vault::SharedVault vault = open_vault(*directory / database_file);

  // The handler holds its own copy of `vault`, so requests on the server thread and maintenance
  // turns here go through the same mutex.
  auto started =
      http::start(listen, *token, *origin, [vault](std::string_view body) { return commands::invoke(body, *vault); });
  if (!started) return started.message();

  // The printed token is the one the server reports once started.
  std::string line = start_line(listen, *origin, started->token) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  SystemSleeper sleeper;
  return maintenance_loop(sleeper, [&vault] { return maintain(*vault, std::cerr); });
}

}  // namespace lib
