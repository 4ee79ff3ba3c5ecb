#include "ssh/forms.h"

#include "common/json.h"

#include <regex>

namespace zorva::ssh {

std::vector<FormPart> parse_multipart(std::string_view body) {
  const auto first_end = body.find("\r\n");
  if (body.substr(0, 2) != "--" || first_end == std::string::npos || first_end > 200)
    throw bad_request("The upload is not a multipart form");
  const std::string delimiter = "\r\n" + std::string(body.substr(0, first_end));
  std::vector<FormPart> parts;
  std::size_t pos = first_end + 2;
  for (;;) {
    const auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string::npos) throw bad_request("The multipart form is cut short");
    // Part headers are short; a long one is refused before the patterns read it.
    if (head_end - pos > 4096) throw bad_request("A part header of the multipart form is too long");
    const std::string head(body.substr(pos, head_end - pos));
    const auto next = body.find(delimiter, head_end + 4);
    if (next == std::string::npos) throw bad_request("The multipart form is cut short");
    FormPart part;
    static const std::regex name_pattern("name=\"([^\"]*)\"", std::regex::icase);
    static const std::regex file_pattern("filename=\"([^\"]*)\"", std::regex::icase);
    std::smatch match;
    // "name=" also matches inside "filename="; take the first one that is not preceded by "file".
    for (auto it = std::sregex_iterator(head.begin(), head.end(), name_pattern); it != std::sregex_iterator(); ++it) {
      const auto at = static_cast<std::size_t>(it->position(0));
      if (at >= 4 && head.compare(at - 4, 4, "file") == 0) continue;
      part.name = (*it)[1];
      break;
    }
    if (std::regex_search(head, match, file_pattern)) part.filename = match[1];
    part.data = body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(part));
    pos = next + delimiter.size();
    if (body.compare(pos, 2, "--") == 0) break;
    if (body.compare(pos, 2, "\r\n") != 0) throw bad_request("The multipart form is malformed");
    pos += 2;
  }
  return parts;
}

bool parse_resize(const std::string& text, int& cols, int& rows) {
  // Only a JSON object that starts like the resize message is read as one; typed text goes to the shell.
  if (text.size() > 200 || text.rfind("{\"type\":\"resize\"", 0) != 0) return false;
  Json message;
  try {
    message = parse_json_text(text);
  } catch (const std::exception&) {
    return false;
  }
  if (!message.is_object() || message.size() != 3) return false;
  const auto c = message.find("cols"), r = message.find("rows");
  if (c == message.end() || r == message.end() || !c->is_number_integer() || !r->is_number_integer()) return false;
  const auto cv = c->get<std::int64_t>(), rv = r->get<std::int64_t>();
  if (cv < 1 || rv < 1 || cv > 2000 || rv > 1000) return false;
  cols = static_cast<int>(cv);
  rows = static_cast<int>(rv);
  return true;
}

}  // namespace zorva::ssh
