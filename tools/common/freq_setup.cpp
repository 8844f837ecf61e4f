// fxfreq's set-up.
#include "common/freq_setup.h"

#include <array>
#include <cerrno>

#include "base/text.h"
#include "config/config_image.h"
#include "context/node_setup.h"
#include "platform/companion_files.h"
#include "platform/host_path.h"

namespace {

// A number of the environment: decimal digits only, at most 18 of them.
std::optional<uint64_t> decimalValue(const std::string& text)
{
    return decimalNumber(text, 18);
}

// The limit keeps the value it came with, the default of FreqLimits, when the variable is unset or
// its text is refused; only the second case leaves a warning. Eighteen digits stay below 10^18, so
// an accepted value always fits in 64 bits.
void readLimit(PosixPlatform& os, const char* name, uint64_t& limit, FreqSetup& setup)
{
    std::optional<std::string> set = os.envValue(name);
    if (!set)
        return;
    const std::string& text = *set;
    if (std::optional<uint64_t> value = decimalValue(text)) {
        limit = *value;
        return;
    }
    setup.warnings.push_back(std::string(name) + " is no number of 18 digits or fewer (\"" + text +
                             "\"): " + std::to_string(limit) + " taken");
}

// SETUP.WG, where fx finds it: false when it is not there and nothing asks
// for it (neither WHARFGATE nor WG is set).
bool readConfig(PosixPlatform& os, FreqSetup& setup)
{
    // Remembered before loading, since it decides how a missing file is treated: passed over in
    // silence when neither variable is set, fatal when one of them is.
    const bool named = os.envValue("WHARFGATE") || os.envValue("WG");
    setup.configPath = configFilePath(os).valueOr(std::string());
    Result<MailerConfig> read = loadConfig(os);
    if (!read.ok()) {
        const Status& loaded = read.status();
        // Only ENOENT leads to the fallback on the environment. Any other failure, such as a file
        // that cannot be read, returns true with `fatal` set, so a broken SETUP.WG is not quietly
        // replaced by the FERROX_REQUEST variables.
        if (!named && loaded.is(ENOENT))
            return false;
        // The host path is an extra for the message; when the item cannot be mapped to one, the
        // message goes without it.
        Result<std::string> host = os.hostPathOf(loaded.item());
        std::string where = host.ok() ? " (" + *host + ")" : "";
        setup.fatal = "SETUP.WG: " + loaded.item() + where + ": " +
                      (loaded.is(ST_INVALID_DATA) ? "shorter than a configuration file"
                                                  : os.errorText(loaded.code()));
        return true;
    }
    MailerConfig& config = *read;
    // The check comes before anything is copied to `setup`, so after a fatal return `config`, the
    // request lists and the log are still empty.
    if (Status checked = checkConfig(config); !checked.ok()) {
        setup.fatal = "SETUP.WG: " + setup.configPath + ": insufficient or missing data (" +
                      checked.item() + ")";
        return true;
    }
    setup.normal = requestListFiles(config, false);
    setup.secure = requestListFiles(config, true);
    setup.logPath = config.logPath();
    setup.logLevels = config.logLevels();
    setup.config = config;
    return true;
}

// A file that a variable names by host path, as a Ferrox path; empty when
// it is not set.
std::string variablePath(PosixPlatform& os, const char* name, FreqSetup& setup)
{
    // Unset and set to nothing count the same here, and neither gives a warning.
    const std::string value = os.envValue(name).value_or("");
    if (value.empty())
        return {};
    std::string path = os.ferroxPathOfHost(value).value_or(std::string());
    if (path.empty())
        setup.warnings.push_back(std::string(name) + ": " + value +
                                 " lies on no drive (FERROX_DRIVE_x maps them)");
    return path;
}

}  // namespace

FreqSetup readFreqSetup(PosixPlatform& os)
{
    FreqSetup setup;
    // True also covers a SETUP.WG that was found but refused: `fatal` is then set and the request
    // variables are not read.
    if (!readConfig(os, setup)) {
        // No SETUP.WG: the request files of a node that runs binkd alone.
        setup.normal.aliasFile = variablePath(os, "FERROX_REQUEST_ALIAS", setup);
        setup.normal.directoryList = variablePath(os, "FERROX_REQUEST_DIRS", setup);
        // The environment names just one pair of lists, so secure and normal sessions get the same
        // files.
        setup.secure = setup.normal;
    }
    // FERROX_LOG replaces both path and levels of SETUP.WG. FERROX_LOG_LEVELS is read only inside
    // this branch, so on its own it changes nothing.
    if (!os.envValue("FERROX_LOG").value_or("").empty()) {
        setup.logPath = variablePath(os, "FERROX_LOG", setup);
        setup.logLevels = NODE_DEFAULT_LOG_LEVELS;
        if (std::optional<std::string> levels = os.envValue("FERROX_LOG_LEVELS")) {
            if (std::optional<uint16_t> bits = logLevelsValue(*levels))
                setup.logLevels = *bits;
            else
                setup.warnings.push_back("FERROX_LOG_LEVELS is no hex number of 4 digits or "
                                         "fewer (\"" + *levels + "\"): 0027 taken");
        }
    }
    // The value goes to the reader as a host path, without the drive mapping that variablePath
    // does. A failure is a warning, not fatal, and leaves `binkd` empty.
    if (const std::string binkd = os.envValue("FERROX_BINKD").value_or(""); !binkd.empty()) {
        Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), binkd);
        if (read.ok())
            setup.binkd = std::move(read.value());
        else
            setup.warnings.push_back("binkd configuration (FERROX_BINKD): " + read.status().item() +
                                     (read.status().is(ST_INVALID_DATA)
                                          ? std::string()
                                          : ": " + os.errorText(read.status().code())));
    }
    // Only the exact text "0" turns the answer off; unset, empty or any other text leaves it on.
    if (os.envValue("FERROX_FREQ_ANSWER") == "0")
        setup.answer = false;
    readLimit(os, "FERROX_FREQ_FILES", setup.limits.files, setup);
    readLimit(os, "FERROX_FREQ_BYTES", setup.limits.bytes, setup);
    return setup;
}
