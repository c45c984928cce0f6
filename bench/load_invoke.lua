-- wrk script: POST "/api/invoke" with the bearer token for one command, and
-- a count of the answers that are not {"ok":true} with status 200.
-- Environment: CORVANTA_TOKEN, CORVANTA_COMMAND (default "vault_status").
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

-- Runs in every thread's own interpreter as well as in the main one.
failed = 0
local command = os.getenv("CORVANTA_COMMAND") or "vault_status"
wrk.method = "POST"
wrk.body = '{"command":"' .. command .. '","args":null}'
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("CORVANTA_TOKEN")

function response(status, headers, body)
  if status ~= 200 or not string.find(body, '"ok":true', 1, true) then
    failed = failed + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("failed")
  end
  io.write(string.format("answers not ok: %d\n", total))
end
