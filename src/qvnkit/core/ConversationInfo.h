#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvn {

// What the router's conversation memory did for one turn.
struct ConversationInfo {
  struct Remembered {
    std::string kind{};
    std::string content{};
    bool operator==(const Remembered&) const = default;

    nlohmann::json toJson() const;
    // Throws CodingError when the object is unreadable.
    static Remembered decode(const nlohmann::json& json);
    static std::optional<Remembered> fromJson(const nlohmann::json& json);
  };

  std::string id{};
  bool isNew = false;  // "new" in both JSON forms (a keyword here)
  bool topicShift = false;
  bool resumed = false;
  std::optional<double> idleS{};
  std::optional<std::int64_t> turns{};
  std::vector<Remembered> remembered{};
  std::vector<std::string> forgot{};
  std::int64_t memoriesUsed = 0;
  bool memory = true;

  bool operator==(const ConversationInfo&) const = default;

  // Platform reader: none unless `raw` is an object with a non-empty string "id".
  static std::optional<ConversationInfo> fromRaw(const nlohmann::json* raw);

  nlohmann::json toJson() const;
  static ConversationInfo decode(const nlohmann::json& json);
  static std::optional<ConversationInfo> fromJson(const nlohmann::json& json);
};

}  // namespace qvn
