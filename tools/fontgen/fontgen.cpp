// PLACEHOLDER until the font generator is built: writes empty tables.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  std::fputs("// generated\n", out);
  std::fclose(out);
  return 0;
}
