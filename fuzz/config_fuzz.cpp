// The configuration image: what fx concludes from a SETUP.WG (load, check)
// and what `fxsetup show` says about the same file (describeImage,
// imageVerdict).
//
// Input: either a whole file (at least 14699 bytes; the image is the first
// 14699, and bit 0 of the byte behind it asks for the CRCs to be put in), or
// a list of patches to a valid image: a flag byte (bit 0: put the CRCs in
// after patching), then records of a 16-bit offset (little-endian, taken
// modulo the image size), a length byte and that many bytes.
//
// Checked: fx's own load of the bytes from a file gives exactly the image
// that loadedImage() gives, and its check reaches the same verdict and item
// as fxsetup's; a failed check always names its item; an accepted image gets
// a semaphore path; every described value is one printable line.
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/config_image.h"
#include "fuzz_support.h"
#include "platform/fault_platform.h"

namespace {

std::string scratch;
MailerConfig baseImage;

MailerConfig validImage()
{
    ConfigSpec spec;
    spec.netmail = "C:\\WG\\NETMAIL\\";
    spec.system = "C:\\WG";
    spec.semaphore = "C:\\WG\\SEM";
    spec.log = "C:\\WG\\WG.LOG";
    spec.logLevels = 0x0027;
    spec.defaultAttr = 0x0101;
    spec.addresses = std::vector<NetAddress>{{2, 270, 17, 0}, {21, 1, 100, 5}, {1, 105, 42, 0}};
    spec.users = std::vector<std::string>{"Sysop Name", "Second User"};
    spec.akaMatch = std::vector<AkaMatchEntry>{{21, 0, 1}, {1, 105, 2}};
    spec.domains = std::vector<DomainEntry>{{2, "fidonet"}, {21, "othernet"}};
    spec.requestList = "C:\\WG\\OKFILE.LST";
    spec.requestAlias = "C:\\WG\\ALIAS.LST";
    spec.secureRequestList = "C:\\WG\\SECURE.LST";
    spec.secureRequestAlias = "C:\\WG\\SECALIAS.LST";
    MailerConfig image;
    std::string error;
    if (!makeImage(spec, image).ok())
        fuzzFail("the base image is refused");
    return image;
}

void buildImage(const uint8_t* data, size_t size, MailerConfig& image)
{
    if (size >= CFG_IMAGE_SIZE) {
        std::memcpy(image.image, data, CFG_IMAGE_SIZE);
        if (size > CFG_IMAGE_SIZE && (data[CFG_IMAGE_SIZE] & 1))
            sealImage(image);
        return;
    }
    image = baseImage;
    InputCursor in(data, size);
    bool seal = (in.byte() & 1) != 0;
    while (in.left() >= 3) {
        size_t offset = in.u16() % CFG_IMAGE_SIZE;
        size_t length = in.byte();
        for (size_t i = 0; i < length && in.left() > 0 && offset + i < CFG_IMAGE_SIZE; ++i)
            image.image[offset + i] = in.byte();
    }
    if (seal)
        sealImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clearDriveVariables();
    scratch = makeScratchFolder("config");
    mapDrive('W', scratch);
    setenv("WHARFGATE", "W:\\", 1);
    unsetenv("WG");
    baseImage = validImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MailerConfig image;
    buildImage(data, size, image);

    // What fxsetup show prints about the file.
    Status verdictStatus = imageVerdict(image);
    const std::string verdictItem = verdictStatus.item();
    int verdict = verdictStatus.ok() ? 1 : 0;
    fuzzCheck(verdict == 1 ? verdictItem.empty() : !verdictItem.empty(),
              "imageVerdict names an item exactly when it refuses");
    for (const ImageField& field : describeImage(image)) {
        fuzzCheck(!field.name.empty(), "a described field has a name");
        fuzzCheck(printableLine(field.value), "a described value is one printable line");
    }

    // What fx itself does with the same bytes in a file.
    writeHostFile(scratch + "/SETUP.WG", image.image, CFG_IMAGE_SIZE);
    FaultPlatform& fake = beginPlatform();
    Result<MailerConfig> loaded = loadConfig(fake);
    fuzzCheck(loaded.ok(), "fx loads a whole SETUP.WG");
    MailerConfig& config = *loaded;
    MailerConfig expected = loadedImage(image);
    fuzzCheck(std::memcmp(config.image, expected.image, CFG_IMAGE_SIZE) == 0,
              "fx's loaded image is the one fxsetup checks");
    const Status checkedImage = checkImage(config);
    const std::string item = checkedImage.item();
    int accepted = checkedImage.ok() ? 1 : 0;
    fuzzCheck(accepted == verdict, "fx and fxsetup reach the same verdict");
    fuzzCheck(accepted == 1 || verdictItem == item, "fx and fxsetup name the same failed item");
    const Status checked = checkConfig(config);
    fuzzCheck(checked.ok() == (accepted == 1) && (checked.ok() || item == checked.item()),
              "checkConfig agrees with checkImage");
    if (checked.ok())
        fuzzCheck(!config.semaphorePath().empty(),
                  "an accepted configuration has a semaphore path");
    return 0;
}
