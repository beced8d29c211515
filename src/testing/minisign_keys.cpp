/*
 * Creates keys and signatures by running the minisign program on files in folder_. The constructor
 * leaves key.pub and key.sec there for the other methods, and sign() writes the content to a file,
 * signs that and reads back the signature. A program that cannot start or does not exit with 0
 * becomes an exception.
 */
#include "testing/minisign_keys.h"

#include <atomic>
#include <stdexcept>

#include "fsutil/process.h"

namespace vellamir::testing {

namespace {

void run_minisign(const std::vector<std::string>& args) {
  auto out = fs::run_captured("minisign", args);
  if (!out) throw std::runtime_error("cannot run minisign (install the minisign package): " + out.error().text());
  if (out->ending != fs::ProcessOutput::Ending::kExited || out->code != 0)
    throw std::runtime_error("minisign failed: " + out->err + out->out);
}

}  // namespace

MinisignKeys::MinisignKeys() { run_minisign({"-G", "-W", "-p", folder_.at("key.pub"), "-s", folder_.at("key.sec")}); }

std::string MinisignKeys::public_key_file() const { return folder_.read("key.pub"); }

std::string MinisignKeys::public_key_base64() const { return base64(public_key_file()); }

std::string MinisignKeys::sign(const std::string& content, const std::string& trusted_comment, bool legacy) const {
  // Shared by all instances and atomic, so each call signs a file of its own name, even from
  // several threads.
  static std::atomic<int> counter{0};
  std::string name = "signed-" + std::to_string(counter++);
  folder_.write(name, content);
  std::vector<std::string> args{"-S", "-s", folder_.at("key.sec"), "-m", folder_.at(name), "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  run_minisign(args);
  // minisign puts the signature beside the signed file, under its name plus ".minisig".
  return folder_.read(name + ".minisig");
}

std::string base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from sign-extending over their neighbours. "Man" gives
    // 0x4D616E, whose four 6-bit groups become "TWFu".
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  // One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
  // "TWE=".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (rest == 2) n |= uint8_t(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace vellamir::testing
