// Remote files at the 128 MiB limit.

#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/fake_server.h"
#include "sync/transfer.h"

namespace {

namespace sync = corvanta::sync;

// One script entry: a 200 reply with an ETag and a body of `size` bytes. When `declared` is false,
// the entry also sets content_length to null.
json::Value body_of_size(std::size_t size, bool declared) {
  json::Object o;
  o.set("status", 200);
  o.set("headers", json::Array{json::Array{json::Value("ETag"), json::Value("\"big\"")}});
  o.set("body_size", size);
  if (!declared) o.set("content_length", nullptr);
  return o;
}

TEST(LargeBody, LimitIsExactlyOneHundredTwentyEightMebibytes) {
  fake::FakeServer server(json::write_compact(json::Array{
      body_of_size(sync::max_remote_bytes, true),
      body_of_size(sync::max_remote_bytes, false),
      body_of_size(sync::max_remote_bytes + 1, false),
  }));
  const sync::Config config{"webdav", server.url("/f.json"), "me", "pw", false};
  // The first two entries, with and without the null content_length, are each fetched by a fresh
  // client and must arrive whole at exactly max_remote_bytes.
  for (int i = 0; i < 2; ++i) {
    auto client = sync::client();
    ASSERT_TRUE(client.ok());
    auto at_limit = sync::remote(*client, config);
    ASSERT_TRUE(at_limit.ok()) << at_limit.message();
    EXPECT_EQ((*at_limit)->text.size(), sync::max_remote_bytes);
  }
  // The third entry is one byte over the limit and must fail with the too-large message.
  auto client = sync::client();
  auto over = sync::remote(*client, config);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), "同步文件过大");
}

}  // namespace
