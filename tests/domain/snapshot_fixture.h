#pragma once
// One small collection that passes every rule, touching every record kind:
// tests change one thing in it and look at the message.

#include "domain/records/snapshot.h"

namespace fixture {

inline domain::Field field(std::string id, std::string entity, std::string key, std::string type, json::Value v) {
  domain::Field f;
  f.id = std::move(id);
  f.entityId = std::move(entity);
  f.key = std::move(key);
  f.valueType = std::move(type);
  f.value = std::move(v);
  f.privacy = "PRIVATE";
  return f;
}

inline domain::Entity entity(std::string id, std::string name, std::string privacy = "PRIVATE") {
  domain::Entity e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.category = "Email";
  e.status = "ACTIVE";
  e.privacy = std::move(privacy);
  e.createdAt = "2026-03-01T08:05:09+00:00";
  e.updatedAt = "2026-03-01T08:05:09.120+00:00";
  return e;
}

inline domain::Relation relation(std::string id, std::string from, std::string type, std::string to) {
  domain::Relation r;
  r.id = std::move(id);
  r.sourceId = std::move(from);
  r.type = std::move(type);
  r.targetId = std::move(to);
  r.privacy = "PRIVATE";
  r.createdAt = "2026-03-01T08:05:09Z";
  return r;
}

inline domain::Event event(std::string id, std::string entity) {
  domain::Event e;
  e.id = std::move(id);
  e.entityId = std::move(entity);
  e.type = "RENEWAL";
  e.dueAt = "2026-04";
  e.duePrecision = "month";
  e.recurrence = "yearly";
  e.policy = "AUTO_RENEW";
  e.status = "UPCOMING";
  e.note = "renew in April";
  return e;
}

inline domain::Snapshot valid_snapshot() {
  domain::Snapshot s;
  s.revision = 7;

  domain::Entity mail = entity("e-mail", "me@example.com");
  mail.tags = {"primary", ""};
  mail.fields.push_back(field("f-text", "e-mail", "Address", "text", "me@example.com"));
  mail.fields.push_back(field("f-number", "e-mail", "Quota", "number", 15));
  mail.fields.push_back(field("f-date", "e-mail", "Opened", "date", "2020-02-29"));
  mail.fields.push_back(field("f-url", "e-mail", "Webmail", "url", "https://mail.example.com/?lang=en"));
  mail.fields.push_back(field("f-bool", "e-mail", "Two factor", "boolean", true));
  json::Object extra;
  extra.set("b", 1);
  extra.set("a", json::Array{1.5, nullptr});
  mail.fields.push_back(field("f-json", "e-mail", "Extra", "json", extra));
  domain::Field login = field("f-login", "e-mail", "Login", "text", "");
  login.sourceOfTruth = domain::SourceOfTruth{"EXTERNAL", "Vaultwarden", "https://vault.example.com/item/1"};
  mail.fields.push_back(login);

  domain::Entity account = entity("e-account", "Example account", "PUBLIC");
  account.category = "Account";
  account.templateId = "account";

  s.entities = {mail, account};
  s.relations = {relation("r-1", "e-account", "REGISTERED_WITH", "e-mail")};
  s.events = {event("v-1", "e-account")};

  capture::Capture c{"c-1", "I opened an example account with me@example.com", "text", "2026-03-01T08:05:09+00:00",
                     "CONFIRMED"};
  s.captures = {c};

  capture::ProposalRecord p;
  p.id = "p-1";
  p.captureId = "c-1";
  p.status = "CONFIRMED";
  capture::ProposedEntity item;
  item.ref = "new-1";
  item.name = "Example account";
  item.type = "Account";
  item.status = "ACTIVE";
  item.evidence = "example account";
  p.content.entitiesToCreate = {item};
  p.provider = "qwen3.5:4b-q4_K_M";
  p.createdAt = "2026-03-01";
  p.entityIds = {"e-account"};
  p.baseRevision = 6;
  p.undo = capture::ProposalUndo{7, {}, {{account}, {}, {}}};
  s.proposals = {p};

  s.aiConfig = ai::AiConfig{"ollama", "http://localhost:11434", "qwen3.5:4b-q4_K_M", "", "json_object"};
  s.cloudSession = cloud::CloudSession{"token-0123456789abcdef", "me@example.com", 1};
  return s;
}

}  // namespace fixture
