// fxfreq's set-up.
#include "common/freq_setup.h"

#include <array>
#include <cerrno>

#include "config/config_image.h"
#include "context/node_setup.h"
#include "platform/companion_files.h"
#include "platform/host_path.h"

namespace {

// A number of the environment: decimal digits only, at most 18 of them.
std::optional<uint64_t> decimalValue(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

void readLimit(PosixPlatform& os, const char* name, uint64_t& limit, FreqSetup& setup)
{
    std::string text;
    if (!os.getEnv(name, text))
        return;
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
    std::string dir;
    const bool named = os.getEnv("WHARFGATE", dir) || os.getEnv("WG", dir);
    setup.configPath = configFilePath(os).valueOr(std::string());
    MailerConfig config;
    if (Status loaded = loadConfig(os, config); !loaded.ok()) {
        if (!named && loaded.is(ENOENT))
            return false;
        std::string host;
        std::string where = os.hostPath(loaded.item(), host) == 0 ? " (" + host + ")" : "";
        setup.fatal = "SETUP.WG: " + loaded.item() + where + ": " +
                      (loaded.is(ST_INVALID_DATA) ? "shorter than a configuration file"
                                                  : os.errorText(loaded.code()));
        return true;
    }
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
    std::string value;
    if (!os.getEnv(name, value) || value.empty())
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
    if (!readConfig(os, setup)) {
        // No SETUP.WG: the request files of a node that runs binkd alone.
        setup.normal.aliasFile = variablePath(os, "FERROX_REQUEST_ALIAS", setup);
        setup.normal.directoryList = variablePath(os, "FERROX_REQUEST_DIRS", setup);
        setup.secure = setup.normal;
    }
    std::string log;
    if (os.getEnv("FERROX_LOG", log) && !log.empty()) {
        setup.logPath = variablePath(os, "FERROX_LOG", setup);
        setup.logLevels = NODE_DEFAULT_LOG_LEVELS;
        std::string levels;
        if (os.getEnv("FERROX_LOG_LEVELS", levels)) {
            if (std::optional<uint16_t> bits = logLevelsValue(levels))
                setup.logLevels = *bits;
            else
                setup.warnings.push_back("FERROX_LOG_LEVELS is no hex number of 4 digits or "
                                         "fewer (\"" + levels + "\"): 0027 taken");
        }
    }
    std::string binkd;
    if (os.getEnv("FERROX_BINKD", binkd) && !binkd.empty()) {
        Result<BinkdConfig> read = readBinkdConfig(os.hostFiles(), binkd);
        if (read.ok())
            setup.binkd = std::move(read.value());
        else
            setup.warnings.push_back("binkd configuration (FERROX_BINKD): " + read.status().item() +
                                     (read.status().is(ST_INVALID_DATA)
                                          ? std::string()
                                          : ": " + os.errorText(read.status().code())));
    }
    if (std::string answer; os.getEnv("FERROX_FREQ_ANSWER", answer) && answer == "0")
        setup.answer = false;
    readLimit(os, "FERROX_FREQ_FILES", setup.limits.files, setup);
    readLimit(os, "FERROX_FREQ_BYTES", setup.limits.bytes, setup);
    return setup;
}
