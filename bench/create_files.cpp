// Baseline of the message scenarios: creates the files of a plan, each with
// O_EXCL, and writes each one's bytes in the plan's writes; nothing else.
//
//   create_files PLAN
//
// The plan (native byte order), one record per file in the order of creation:
//   u32 length of the path, the absolute path,
//   u32 number of writes, u32 size of each write, then the bytes themselves.
// The whole plan is read with one read before the first file is made.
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

[[noreturn]] void fail(const char* what, const char* name)
{
    std::fprintf(stderr, "create_files: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

struct Reader {
    const char* p;
    const char* end;

    uint32_t u32()
    {
        uint32_t v;
        if (end - p < 4) {
            std::fprintf(stderr, "create_files: plan ends early\n");
            std::exit(1);
        }
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    const char* take(size_t n)
    {
        if (static_cast<size_t>(end - p) < n) {
            std::fprintf(stderr, "create_files: plan ends early\n");
            std::exit(1);
        }
        const char* at = p;
        p += n;
        return at;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: create_files PLAN\n");
        return 2;
    }
    int plan = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (plan < 0)
        fail("open", argv[1]);
    struct stat st;
    if (fstat(plan, &st) != 0)
        fail("stat", argv[1]);
    size_t size = static_cast<size_t>(st.st_size);
    char* data = static_cast<char*>(std::malloc(size + 1));
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(plan, data + got, size - got);
        if (n <= 0)
            fail("read", argv[1]);
        got += static_cast<size_t>(n);
    }
    close(plan);

    Reader in{data, data + size};
    std::string path;
    uint32_t sizes[16];
    while (in.p < in.end) {
        uint32_t pathLength = in.u32();
        path.assign(in.take(pathLength), pathLength);
        uint32_t writes = in.u32();
        if (writes > 16) {
            std::fprintf(stderr, "create_files: too many writes for %s\n", path.c_str());
            return 1;
        }
        for (uint32_t i = 0; i < writes; ++i)
            sizes[i] = in.u32();
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("create", path.c_str());
        for (uint32_t i = 0; i < writes; ++i) {
            const char* bytes = in.take(sizes[i]);
            if (write(fd, bytes, sizes[i]) != static_cast<ssize_t>(sizes[i]))
                fail("write", path.c_str());
        }
        if (close(fd) != 0)
            fail("close", path.c_str());
    }
    return 0;
}
