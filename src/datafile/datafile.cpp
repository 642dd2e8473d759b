// PLACEHOLDER until the reader is built.
#include "datafile/datafile.h"

namespace zk {
namespace DataFileReader {
void Open(const std::string&) {}
std::string ReadTextField() { return {}; }
Single ReadNumberField() { return 0; }
std::string ReadLine() { return {}; }
bool AtEndOfFile() { return true; }
void Close() {}
}  // namespace DataFileReader
std::string ResolveFileName(const std::string& name) { return name; }
void BuildSampleIndex() {}
void LoadSample(int) {}
}  // namespace zk
