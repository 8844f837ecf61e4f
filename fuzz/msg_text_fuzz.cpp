// The conversion of text file bytes into message text, convertTextBlock,
// checked against its promises and against the byte rules themselves.
//
// Input: a byte whose bit 0 is the CR state carried in; two bytes giving the
// size of the blocks for the split run (1 to 8191); the rest is the text.
//
// Checked, with the soft CR kept and dropped: the result is never longer than
// the block; it holds no 0x00, 0x01 or LF, and no 0x8D unless soft CRs are
// kept; it is what the byte rules give (a NUL ends its block, 0x01 becomes
// '@', a LF that does not directly follow a CR in the file becomes a CR and
// one that does is dropped, tabs and bytes from 0x20 on stay except 0x8D,
// other control bytes go); the CR state carried out of a block is whether
// the block's last byte in the file was a CR, so a text without NUL gives the
// same message text in one block as split into blocks of any size.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "msg/msg_text.h"
#include "support/text_rules.h"

namespace {

// One block through convertTextBlock, in a buffer of the block's size and
// the NUL that appendMsgText puts behind the bytes read.
std::string convert(const std::string& block, bool keepSoftCr, bool& lastWasCr)
{
    std::unique_ptr<char[]> buffer(new char[block.size() + 1]);
    std::memcpy(buffer.get(), block.data(), block.size());
    buffer[block.size()] = '\0';
    size_t kept = convertTextBlock(buffer.get(), block.size(), keepSoftCr, lastWasCr);
    fuzzCheck(kept <= block.size(), "the text is never longer than the block");
    std::string out(buffer.get(), kept);
    for (unsigned char c : out) {
        fuzzCheck(c != 0x00, "no NUL in the message text");
        fuzzCheck(c != 0x01, "no 0x01 in the message text");
        fuzzCheck(c != '\n', "no LF in the message text");
        if (!keepSoftCr)
            fuzzCheck(c != 0x8D, "no soft CR in the message text unless kept");
    }
    return out;
}

void checkBlocks(const std::string& text, size_t blockSize, bool keepSoftCr, bool carriedIn)
{
    bool lastWasCr = carriedIn;
    bool expectedCr = carriedIn;
    std::string whole;
    for (size_t start = 0; start < text.size(); start += blockSize) {
        std::string block = text.substr(start, blockSize);
        std::string got = convert(block, keepSoftCr, lastWasCr);
        std::string expected = textByByteRules(block, keepSoftCr, expectedCr);
        fuzzCheck(got == expected, "a block follows the byte rules");
        fuzzCheck(lastWasCr == expectedCr, "the CR state carried out of a block");
        fuzzCheck(lastWasCr == (block.back() == '\r'),
                  "the carried state is the block's last byte");
        whole += got;
    }
    if (text.find('\0') == std::string::npos && !text.empty()) {
        bool state = carriedIn;
        fuzzCheck(convert(text, keepSoftCr, state) == whole,
                  "blocks of any size give the same text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputCursor in(data, size);
    bool carriedIn = (in.byte() & 1) != 0;
    size_t blockSize = 1 + in.u16() % (MSG_TEXT_BLOCK - 1);
    std::string text = in.rest();
    for (bool keepSoftCr : {false, true}) {
        checkBlocks(text, MSG_TEXT_BLOCK - 1, keepSoftCr, carriedIn);
        checkBlocks(text, blockSize, keepSoftCr, carriedIn);
    }
    return 0;
}
