/*
 * Builds a JSON text of roughly `target_bytes`, shaped like a stored collection, by writing
 * through one json::Writer into a growing string. Three sections are filled in turn by size:
 * entities first, then relations, then events. Each section loop checks the running size only
 * before starting an object, so each section overshoots its mark by at most one object. Relations
 * and events refer to entities by index modulo the entity count `n`. Names, notes and tags cycle
 * through fixed tables by index, so the texts mix Chinese and English.
 */
#pragma once
// A generated document shaped like a stored collection: entities with fields
// and tags, relations and events, texts partly in Chinese.
#include <cstdint>
#include <string>

#include "json/writer.h"

namespace json_bench {

inline std::string snapshot_document(std::size_t target_bytes) {
  static const char* names[] = {"主力手机号 中国移动", "Gmail personal",       "招商银行 储蓄卡", "example.org domain",
                                "阿里云 ECS 服务器",   "Netflix subscription", "工作邮箱",        "GitHub account"};
  static const char* notes[] = {
      "每年三月续费，记得检查自动扣款是否开启。",
      "Registered with the old address; move to the new one after the renewal.",
      "绑定了备用手机号，丢失时可以通过客服找回。",
      "Plan: 2 vCPU / 4 GiB, renews monthly, invoice goes to the work mailbox \"ops\".",
  };
  static const char* tags[] = {"phone", "重要", "finance", "cloud", "家庭", "work"};
  std::string out;
  // Reserves an eighth more than the target, so the overshoot past the last mark fits without
  // regrowing; for 10 MiB that is 1.25 MiB extra.
  out.reserve(target_bytes + target_bytes / 8);
  json::Writer w(out);
  w.begin_object();
  w.key("revision");
  w.u64(4242);
  w.key("entities");
  w.begin_array();
  std::uint64_t n = 0;
  // Entities fill the text up to 60% of the target, relations up to 80% and events up to the
  // whole. For 10 MiB (10485760 bytes) these marks are 6291456 and 8388608 bytes.
  const std::size_t entity_share = target_bytes * 6 / 10;
  while (out.size() < entity_share) {
    std::string id = "entity-" + std::to_string(n);
    w.begin_object();
    w.key("id");
    w.string(id);
    w.key("name");
    w.string(std::string(names[n % 8]) + " #" + std::to_string(n));
    w.key("templateId");
    // Every third entity (n = 0, 3, 6, ...) gets a null template; the others get a text.
    if (n % 3)
      w.string("tpl-phone");
    else
      w.null();
    w.key("category");
    w.string(n % 2 ? "Phone / SIM" : "Website Account");
    w.key("status");
    w.string("ACTIVE");
    w.key("privacy");
    w.string(n % 5 ? "PRIVATE" : "PUBLIC");
    w.key("tags");
    w.begin_array();
    // Each entity gets n % 3 + 1 tags from consecutive table slots, starting at slot n % 6. For
    // example, entity 5 gets slots 5, 0 and 1.
    for (std::uint64_t t = 0; t < 1 + n % 3; ++t) w.string(tags[(n + t) % 6]);
    w.end_array();
    w.key("fields");
    w.begin_array();
    for (std::uint64_t f = 0; f < 3; ++f) {
      w.begin_object();
      w.key("id");
      w.string("field-" + std::to_string(n) + "-" + std::to_string(f));
      w.key("entityId");
      w.string(id);
      w.key("key");
      w.string(f == 0 ? "number" : f == 1 ? "note" : "monthlyCost");
      w.key("valueType");
      w.string(f == 2 ? "number" : "text");
      w.key("value");
      // The first field is a phone-style text ending in a number from 1000 to 9999. The third
      // field is the number n % 1000 / 7.0, which is mostly not an integer.
      if (f == 0)
        w.string("+86 138 0013 " + std::to_string(1000 + n % 9000));
      else if (f == 1)
        w.string(notes[n % 4]);
      else
        w.f64(static_cast<double>(n % 1000) / 7.0);
      w.key("privacy");
      w.string("PRIVATE");
      w.key("searchable");
      // Only the note field is written as not searchable.
      w.boolean(f != 1);
      w.end_object();
    }
    w.end_array();
    w.key("createdAt");
    w.string("2024-03-01T08:15:30.123456+00:00");
    w.key("updatedAt");
    w.string("2025-01-17T21:04:05Z");
    w.end_object();
    ++n;
  }
  w.end_array();
  w.key("relations");
  w.begin_array();
  // With 100 entities, relation 15 goes from entity 15 to entity (15 * 7 + 1) % 100 = 6.
  for (std::uint64_t i = 0; out.size() < target_bytes * 8 / 10; ++i) {
    w.begin_object();
    w.key("id");
    w.string("relation-" + std::to_string(i));
    w.key("sourceId");
    w.string("entity-" + std::to_string(i % n));
    w.key("type");
    w.string("AUTHENTICATES_WITH");
    w.key("targetId");
    w.string("entity-" + std::to_string((i * 7 + 1) % n));
    w.key("note");
    if (i % 2)
      w.string("通过短信验证码登录");
    else
      w.null();
    w.key("privacy");
    w.string("PRIVATE");
    w.key("createdAt");
    w.string("2024-06-30T12:00:00+00:00");
    w.end_object();
  }
  w.end_array();
  w.key("events");
  w.begin_array();
  for (std::uint64_t i = 0; out.size() < target_bytes; ++i) {
    w.begin_object();
    w.key("id");
    w.string("event-" + std::to_string(i));
    w.key("entityId");
    w.string("entity-" + std::to_string(i % n));
    w.key("type");
    w.string("RENEWAL");
    w.key("dueAt");
    // Months cycle from 1 to 9, so the fixed "0" prefix always gives a two-digit month.
    w.string("2026-0" + std::to_string(1 + i % 9) + "-15");
    w.key("duePrecision");
    w.string("day");
    w.key("recurrence");
    w.string("yearly");
    w.key("policy");
    w.null();
    w.key("status");
    w.string("PENDING");
    w.key("note");
    w.string(i % 3 ? "到期前一周提醒" : "Check the card on file before renewal.");
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace json_bench
