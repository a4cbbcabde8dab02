// A small strict JSON reader for the tests: it checks that the CLI's output is valid JSON and gives
// access to its members. Numbers are read with strtod, so a full-precision number reads back as the
// same double.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbsf::testing {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  bool Has(const std::string& key) const { return kind == Kind::Object && members.count(key) > 0; }
  const Json& operator[](const std::string& key) const {
    const auto it = members.find(key);
    if (kind != Kind::Object || it == members.end()) throw std::runtime_error("no member " + key);
    return it->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : m_text(text) {}

  Json ReadDocument() {
    Json value = ReadValue();
    SkipBlanks();
    if (m_pos != m_text.size()) Fail("text after the JSON value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("invalid JSON at " + std::to_string(m_pos) + ": " + what);
  }
  void SkipBlanks() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }
  bool Consume(const char* word) {
    const std::string w(word);
    if (m_text.compare(m_pos, w.size(), w) != 0) return false;
    m_pos += w.size();
    return true;
  }
  std::string ReadString() {
    if (m_text[m_pos] != '"') Fail("expected a string");
    ++m_pos;
    std::string out;
    while (m_pos < m_text.size() && m_text[m_pos] != '"') {
      char c = m_text[m_pos++];
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c == '\\') {
        if (m_pos >= m_text.size()) Fail("unfinished escape");
        const char e = m_text[m_pos++];
        switch (e) {
          case '"': case '\\': case '/': out.push_back(e); break;
          case 'n': out.push_back('\n'); break;
          case 'r': out.push_back('\r'); break;
          case 't': out.push_back('\t'); break;
          case 'b': out.push_back('\b'); break;
          case 'f': out.push_back('\f'); break;
          case 'u': {
            const unsigned code = static_cast<unsigned>(std::stoul(m_text.substr(m_pos, 4), nullptr, 16));
            m_pos += 4;
            if (code >= 0x80) Fail("the tests expect only ASCII escapes");
            out.push_back(static_cast<char>(code));
            break;
          }
          default: Fail("unknown escape");
        }
      } else {
        out.push_back(c);
      }
    }
    if (m_pos >= m_text.size()) Fail("unterminated string");
    ++m_pos;
    return out;
  }
  Json ReadValue() {
    SkipBlanks();
    if (m_pos >= m_text.size()) Fail("unexpected end");
    Json v;
    const char c = m_text[m_pos];
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++m_pos;
      SkipBlanks();
      if (m_text[m_pos] == '}') {
        ++m_pos;
        return v;
      }
      for (;;) {
        SkipBlanks();
        const std::string key = ReadString();
        SkipBlanks();
        if (m_text[m_pos++] != ':') Fail("expected ':'");
        if (v.members.count(key)) Fail("duplicate key " + key);
        v.members[key] = ReadValue();
        SkipBlanks();
        const char next = m_text[m_pos++];
        if (next == '}') return v;
        if (next != ',') Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::Array;
      ++m_pos;
      SkipBlanks();
      if (m_text[m_pos] == ']') {
        ++m_pos;
        return v;
      }
      for (;;) {
        v.items.push_back(ReadValue());
        SkipBlanks();
        const char next = m_text[m_pos++];
        if (next == ']') return v;
        if (next != ',') Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      v.text = ReadString();
      return v;
    }
    if (Consume("null")) return v;
    if (Consume("true") || Consume("false")) {
      v.kind = Json::Kind::Bool;
      v.boolean = m_text[m_pos - 1] == 'e' && m_text[m_pos - 2] == 'u';
      return v;
    }
    // A number by the JSON grammar: -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?
    const std::size_t start = m_pos;
    if (m_text[m_pos] == '-') ++m_pos;
    const auto digits = [&] {
      const std::size_t from = m_pos;
      while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
      return m_pos - from;
    };
    if (m_pos < m_text.size() && m_text[m_pos] == '0') {
      ++m_pos;
    } else if (digits() == 0) {
      Fail("expected a value");
    }
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
      ++m_pos;
      if (digits() == 0) Fail("digits expected after '.'");
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
      ++m_pos;
      if (m_text[m_pos] == '+' || m_text[m_pos] == '-') ++m_pos;
      if (digits() == 0) Fail("digits expected in the exponent");
    }
    v.kind = Json::Kind::Number;
    v.number = std::strtod(m_text.substr(start, m_pos - start).c_str(), nullptr);
    return v;
  }

  const std::string& m_text;
  std::size_t m_pos = 0;
};

inline Json ParseJson(const std::string& text) { return JsonReader(text).ReadDocument(); }

}  // namespace dbsf::testing
