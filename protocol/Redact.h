// Erasing personal values from stored texts: free text (a ledger reason, an
// audit reason) and JSON documents (an audit row's before and after), where
// only string values change and keys and structure stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace chroma::protocol {

inline constexpr std::string_view kErased = "[erased]";

// Secrets shorter than this are too common to cut out of free text; in JSON
// they still erase a string value that equals them.
inline constexpr size_t kMinSecretInText = 3;

// The text with every occurrence of each secret (of kMinSecretInText or more
// bytes) replaced by kErased.
std::string RedactText(std::string_view text, const std::vector<std::string>& secrets);

// The document with each string value that equals a secret, or holds one of
// kMinSecretInText or more bytes, erased. Text that is not JSON is redacted
// as free text.
std::string RedactJson(std::string_view json, const std::vector<std::string>& secrets);

// Every non-empty string value under one of the keys, at any depth.
std::vector<std::string> JsonStringsUnder(std::string_view json, std::initializer_list<std::string_view> keys);

}  // namespace chroma::protocol
