#include <iostream>
#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return dbsf::cli::RunCli(arguments, argc > 0 ? argv[0] : "", std::cout, std::cerr);
}
