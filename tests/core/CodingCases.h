#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

namespace qvn::test {

// One change to a well-formed local JSON document, and whether the record stays readable.
struct Spoil {
  const char* name;
  std::function<void(nlohmann::json&)> change;
  bool readable;
};

// Applies each change to a copy of `good` and checks the decoder's verdict on it.
template <class Decode>
void expectSpoils(const nlohmann::json& good, const std::vector<Spoil>& spoils, Decode decode) {
  for (const Spoil& spoil : spoils) {
    SCOPED_TRACE(spoil.name);
    nlohmann::json changed = good;
    spoil.change(changed);
    EXPECT_EQ(decode(changed).has_value(), spoil.readable) << changed.dump();
  }
}

// A record written and read back (also through JSON text) equals itself, and no null is written.
template <class Record, class Encode, class Decode>
void expectRoundTrip(const Record& record, Encode encode, Decode decode) {
  nlohmann::json encoded = encode(record);
  EXPECT_EQ(encoded.dump().find("null"), std::string::npos) << encoded.dump();
  EXPECT_EQ(decode(nlohmann::json::parse(encoded.dump())), record) << encoded.dump();
}

}  // namespace qvn::test
