// The words of fxsetup's refusals of a value.
#include "fxsetup/refusals.h"

namespace {

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// What holds a text of the refused field: the field itself, or one entry of
// a table.
const char* holderOf(const ConfigField& field)
{
    switch (field.kind) {
    case ConfigFieldKind::USERS:
        return "a name";
    case ConfigFieldKind::DOMAINS:
        return "a domain name";
    default:
        return "the field";
    }
}

// What the entries of a table are called when too many are given, and what
// there is room for.
std::string tooManyText(const SpecRefusal& r)
{
    std::string given = std::to_string(r.given);
    std::string limit = std::to_string(r.limit);
    switch (r.field->kind) {
    case ConfigFieldKind::ADDRESSES:
        return given + " addresses given; at most " + limit + " fit";
    case ConfigFieldKind::USERS:
        return given + " names given; at most " + limit + " slots";
    case ConfigFieldKind::DOMAINS:
        return given + " domains given; at most " + limit + " fit";
    default:
        return given + " entries given; at most " + limit + " fit";
    }
}

}  // namespace

std::string specRefusalText(const SpecRefusal& r)
{
    const bool name = r.field->kind == ConfigFieldKind::USERS;
    switch (r.problem) {
    case SpecProblem::HOLDS_NUL:
        return name ? "the name must not hold a NUL byte" : "the text must not hold a NUL byte";
    case SpecProblem::EMPTY:
        return "must not be empty (fx refuses a configuration without it)";
    case SpecProblem::TOO_LONG:
        return quoted(r.value) + " is " + std::to_string(r.value.size()) + " characters long; " +
               holderOf(*r.field) + " holds at most " + std::to_string(r.limit);
    case SpecProblem::NO_ROOM_FOR_SEPARATOR:
        return quoted(r.value) + " is " + std::to_string(r.value.size()) +
               " characters long and needs a trailing backslash; the field holds at most " +
               std::to_string(r.limit) + " with it";
    case SpecProblem::NO_MAIN_ADDRESS:
        return "at least the main address is needed";
    case SpecProblem::TOO_MANY:
        return tooManyText(r);
    case SpecProblem::ZONE_OR_NET_ZERO:
        return r.value + " has zone or net 0; both must be 1 to 65535";
    case SpecProblem::ZONE_ZERO:
        return r.field->kind == ConfigFieldKind::AKA_MATCHES
                   ? "zone 0 never matches; the zone must be 1 to 65535"
                   : "the zone must be 1 to 65535";
    case SpecProblem::INDEX_OUT_OF_RANGE:
        return "address index " + std::to_string(r.given) + " is out of range; it must be 0 to " +
               std::to_string(r.limit);
    case SpecProblem::DOMAIN_NAME_EMPTY:
        return "the name of zone " + std::to_string(r.given) +
               " must be a text without NUL bytes, not empty";
    case SpecProblem::NO_FREE_SLOT:
        if (r.free == 0)
            return "all " + std::to_string(r.limit) + " addresses are in use; none can be added";
        return std::to_string(r.given) + " addresses to add, but only " + std::to_string(r.free) +
               " of the " + std::to_string(r.limit) + " slots are not in use";
    }
    return "the value does not fit its field";
}
