#include "audit/mask.h"

#include <cctype>

namespace zorva::audit {
namespace {

using sql::Token;
using sql::TokenKind;

bool is_word(const Token* token, const char* word) {
  return token && token->kind == TokenKind::Word && sql::upper(token->text) == word;
}

bool ends_with_password(const Token* token) {
  if (!token || token->kind != TokenKind::Word) return false;
  const std::string word = sql::upper(token->text);
  return word.size() >= 8 && word.compare(word.size() - 8, 8, "PASSWORD") == 0;
}

bool is_punct(const Token* token, const char* text) {
  return token && token->kind == TokenKind::Punct && token->text == text;
}

bool key_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_ci(const std::string& text, size_t at, const char* word) {
  for (size_t i = 0; word[i]; ++i)
    if (at + i >= text.size() || lower(text[at + i]) != word[i]) return false;
  return true;
}

// scheme://user:password@host → scheme://user:***@host
void mask_uri_passwords(std::string& text, std::vector<std::string>& secrets) {
  size_t from = 0;
  for (;;) {
    const size_t scheme_end = text.find("://", from);
    if (scheme_end == std::string::npos) return;
    const size_t user_start = scheme_end + 3;
    size_t at = std::string::npos, colon = std::string::npos;
    for (size_t i = user_start; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '@') {
        at = i;
        break;
      }
      if (c == '/' || c == '?' || c == '#' || c == '\'' || c == '"' || std::isspace(static_cast<unsigned char>(c)))
        break;
      if (c == ':' && colon == std::string::npos) colon = i;
    }
    if (at != std::string::npos && colon != std::string::npos && at > colon + 1) {
      secrets.push_back(text.substr(colon + 1, at - colon - 1));
      text.replace(colon + 1, at - colon - 1, kMaskedSecret);
      from = colon + 1 + std::char_traits<char>::length(kMaskedSecret) + 1;
    } else {
      from = user_start;
    }
  }
}

// password=… / pwd=… (libpq, ODBC and JDBC-style key lists) → password=***
void mask_key_passwords(std::string& text, std::vector<std::string>& secrets) {
  size_t i = 0;
  while (i < text.size()) {
    size_t key_len = 0;
    if (starts_with_ci(text, i, "password"))
      key_len = 8;
    else if (starts_with_ci(text, i, "pwd"))
      key_len = 3;
    if (key_len == 0 || (i > 0 && key_char(text[i - 1])) ||
        (i + key_len < text.size() && key_char(text[i + key_len]))) {
      ++i;
      continue;
    }
    size_t j = i + key_len;
    while (j < text.size() && text[j] == ' ') ++j;
    if (j >= text.size() || text[j] != '=') {
      i = j;
      continue;
    }
    ++j;
    while (j < text.size() && text[j] == ' ') ++j;
    size_t end = j;
    if (end < text.size() && text[end] == '{') {
      end = text.find('}', end);
      end = end == std::string::npos ? text.size() : end + 1;
    } else {
      while (end < text.size() && text[end] != ';' && text[end] != '&' && text[end] != '\'' && text[end] != '"' &&
             !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    }
    if (end > j && text.compare(j, end - j, kMaskedSecret) != 0) {
      secrets.push_back(text.substr(j, end - j));
      text.replace(j, end - j, kMaskedSecret);
      end = j + std::char_traits<char>::length(kMaskedSecret);
    }
    i = end;
  }
}

}  // namespace

std::string mask_connection_strings(const std::string& text) {
  std::string out = text;
  std::vector<std::string> ignored;
  mask_uri_passwords(out, ignored);
  mask_key_passwords(out, ignored);
  return out;
}

MaskedSql mask_sql_secrets(const std::string& sql, sql::Dialect dialect) {
  MaskedSql result;
  // Secrets sit in quoted strings and comments only; a text that cannot hold either is kept as it is.
  if (sql.find_first_of("'\"$#") == std::string::npos && sql.find("--") == std::string::npos &&
      sql.find("/*") == std::string::npos) {
    result.text = sql;
    return result;
  }
  const auto tokens = sql::tokenize(sql, dialect);
  std::vector<const Token*> seen;  // significant tokens of the current statement, in order
  auto back = [&seen](size_t n) -> const Token* { return seen.size() >= n ? seen[seen.size() - n] : nullptr; };
  std::string& out = result.text;
  out.reserve(sql.size());
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::Semicolon) seen.clear();
    if (token.kind == TokenKind::Comment) {
      std::string text(token.text);
      mask_uri_passwords(text, result.secrets);
      mask_key_passwords(text, result.secrets);
      out += text;
      continue;
    }
    if (token.kind != TokenKind::String) {
      out += token.text;
      if (sql::is_significant(token) && token.kind != TokenKind::Semicolon) seen.push_back(&token);
      continue;
    }
    bool identified = false;  // IDENTIFIED earlier in this statement
    for (const Token* t : seen)
      if (is_word(t, "IDENTIFIED")) identified = true;
    const Token* p1 = back(1);
    const Token* p2 = back(2);
    bool secret = false;
    if (ends_with_password(p1)) secret = true;                       // PASSWORD 'x', BY PASSWORD 'hash'
    if (is_punct(p1, "(") && ends_with_password(p2)) secret = true;  // PASSWORD('x'), OLD_PASSWORD('x')
    if (is_punct(p1, "=") && ends_with_password(p2)) secret = true;  // MASTER_PASSWORD = 'x'
    if (identified && (is_word(p1, "BY") || is_word(p1, "AS") || is_word(p1, "USING") || is_word(p1, "REPLACE")))
      secret = true;  // IDENTIFIED [WITH p] BY 'x' … REPLACE 'old'
    if (seen.size() >= 2 && is_word(seen[0], "SET") && is_word(seen[1], "PASSWORD"))
      for (const Token* t : seen)
        if (is_punct(t, "=")) secret = true;  // SET PASSWORD [FOR u] = 'x'
    const char quote = token.text.front();
    if (secret) {
      const size_t inner_end = token.unterminated ? token.text.size() : token.text.size() - 1;
      if (inner_end > 1) result.secrets.emplace_back(token.text.substr(1, inner_end - 1));
      out += quote;
      out += kMaskedSecret;
      if (!token.unterminated) out += quote;
    } else {
      std::string text(token.text);
      mask_uri_passwords(text, result.secrets);
      mask_key_passwords(text, result.secrets);
      out += text;
    }
    seen.push_back(&token);
  }
  return result;
}

std::string scrub(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty() || secret == kMaskedSecret) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), kMaskedSecret);
  }
  return text;
}

}  // namespace zorva::audit
