// Baseline of the outbound scenarios: adds the records of a plan to a
// node's outbound files, each record under the node's busy flag made
// exclusively for it; nothing else.
//
//   append_outbound FLAG PLAN
//
// For each record: the flag FLAG is made with O_CREAT|O_EXCL and the
// process ID written into it, then each operation of the record runs, then
// the flag is removed. An operation names a file and its bytes:
//   mode 0 (packet): the file is an existing packet; the bytes, a packed
//                    message, are written over its two closing zero bytes,
//                    and the two zero bytes after them;
//   mode 1 (line):   the bytes, a line with its end, are written at the end.
//
// The plan (native byte order), one record per message in order:
//   u32 number of operations, then per operation:
//   u32 length of the path, the absolute path, u32 mode, u32 size, the bytes.
// The whole plan is read with one read before the first record.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "append_outbound: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string readAll(const char* path)
{
    int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        die(path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        die(path);
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        die(path);
    ::close(fd);
    return bytes;
}

uint32_t take32(const std::string& plan, size_t& at)
{
    uint32_t v;
    std::memcpy(&v, plan.data() + at, 4);
    at += 4;
    return v;
}

void writeAllAt(int fd, const char* data, size_t size, off_t offset, const std::string& what)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n <= 0)
            die(what);
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: append_outbound FLAG PLAN\n");
        return 2;
    }
    const std::string flag = argv[1];
    const std::string plan = readAll(argv[2]);
    const std::string pid = std::to_string(::getpid()) + "\n";
    size_t at = 0;
    while (at < plan.size()) {
        int f = ::open(flag.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (f < 0)
            die(flag);
        writeAllAt(f, pid.data(), pid.size(), 0, flag);
        ::close(f);
        uint32_t ops = take32(plan, at);
        for (uint32_t i = 0; i < ops; ++i) {
            uint32_t pathSize = take32(plan, at);
            std::string path = plan.substr(at, pathSize);
            at += pathSize;
            uint32_t mode = take32(plan, at);
            uint32_t size = take32(plan, at);
            const char* bytes = plan.data() + at;
            at += size;
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0)
                die(path);
            struct stat st;
            if (::fstat(fd, &st) != 0)
                die(path);
            if (mode == 0) {
                writeAllAt(fd, bytes, size, st.st_size - 2, path);
                writeAllAt(fd, "\0\0", 2, st.st_size - 2 + size, path);
            } else {
                writeAllAt(fd, bytes, size, st.st_size, path);
            }
            ::close(fd);
        }
        if (::unlink(flag.c_str()) != 0)
            die(flag);
    }
    return 0;
}
