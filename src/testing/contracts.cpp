/*
 * Reads the named file whole from the folder set by VELLAMIR_CONTRACTS_DIR and parses it, so text
 * that is not valid JSON throws as well.
 */
#include "testing/contracts.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vellamir::testing {

nlohmann::json read_contract(std::string_view name) {
  const std::string path = std::string(VELLAMIR_CONTRACTS_DIR) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

}  // namespace vellamir::testing
