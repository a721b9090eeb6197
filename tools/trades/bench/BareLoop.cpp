// The floor for reading an archive: every file of a folder opened, read whole and closed, one
// after another on one thread, with nothing done with the bytes. SideBySide.py times it beside the
// program on the same folder. Linux only (openat on the folder's descriptor).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trades_bare_loop FOLDER\n");
    return 2;
  }
  DIR* dir = opendir(argv[1]);
  if (dir == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  const int folder = dirfd(dir);
  static char buffer[1 << 16];
  unsigned long long total = 0;
  for (const std::string& name : names) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
      total += static_cast<unsigned long long>(n);
    close(fd);
  }
  closedir(dir);
  std::printf("%zu files, %llu bytes\n", names.size(), total);
  return 0;
}
