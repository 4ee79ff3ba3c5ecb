#pragma once
// The two texts a client hands the SSH calls that are not JSON bodies: the multipart upload form and the
// terminal's resize message.
#include <string>
#include <string_view>
#include <vector>

namespace zorva::ssh {

struct FormPart {
  std::string name, filename;
  std::string_view data;  // inside the body: an upload's bytes are not copied
};

// Parts of a multipart/form-data body (the delimiter is its first line), valid while `body` is. Throws a bad
// request when malformed.
std::vector<FormPart> parse_multipart(std::string_view body);

// Whether `text` is the resize message {"type":"resize","cols":N,"rows":M}; fills the sizes.
bool parse_resize(const std::string& text, int& cols, int& rows);

}  // namespace zorva::ssh
