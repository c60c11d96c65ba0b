/*
 * Turns the text of a port setting into a device path or a checked network address. Text without
 * "://" passes through as a device path. Other text is cut into scheme, host and port in that
 * order, and the first part that does not fit ends the parse with an error. A refused address
 * still carries a network kind, so that is_network() keeps it from being taken for a device.
 */
#include "serial/port_address.h"

#include "text/text_util.h"

namespace perfora {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Host names as DNS has them (letters, digits, hyphens, dot-separated labels that neither
// start nor end with a hyphen); dotted IPv4 addresses are of the same alphabet.
bool is_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t label = 0;
    char previous = '.';
    for (const char c : host) {
        if (c == '.') {
            // An empty label fails here, as in "a..b", and so does one that ends in a hyphen, as
            // in "a-.b". A trailing dot resets label to 0 and is caught by the final return.
            if (label == 0 || previous == '-') return false;
            label = 0;
        } else if (is_letter(c) || is_digit(c) || c == '-') {
            if (label == 0 && c == '-') return false;
            if (++label > 63) return false;
        } else {
            return false;
        }
        previous = c;
    }
    return label > 0 && previous != '-';
}

// Tests the alphabet, the length and the presence of a colon; the groups are not parsed. 45
// characters is the longest written form, with an IPv4 tail. A zone suffix such as %eth0 is
// refused because of its percent sign.
bool is_ipv6_literal(std::string_view host) {
    if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos) {
        return false;
    }
    for (const char c : host) {
        if (!is_hex_digit(c) && c != ':' && c != '.') return false;
    }
    return true;
}

PortAddress refused(PortKind kind, std::string_view text, std::string_view why) {
    PortAddress address;
    address.kind = kind;
    address.error = "Invalid port address \"" + std::string(text) + "\": " + std::string(why);
    return address;
}

}  // namespace

PortAddress parse_port_address(std::string_view text) {
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) {
        PortAddress device;
        device.device = std::string(text);
        return device;
    }
    const std::string_view scheme = text.substr(0, scheme_end);
    PortKind kind;
    if (equals_ignoring_case(scheme, "rfc2217")) {
        kind = PortKind::kRfc2217;
    } else if (equals_ignoring_case(scheme, "tcp")) {
        kind = PortKind::kRawTcp;
    } else {
        return refused(PortKind::kRawTcp, text, "the scheme is neither rfc2217 nor tcp");
    }

    std::string_view rest = text.substr(scheme_end + 3);
    if (rest.ends_with("/")) rest.remove_suffix(1);
    std::string_view host;
    std::string_view port;
    if (rest.starts_with("[")) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return refused(kind, text, "no ] after the host");
        host = rest.substr(1, close - 1);
        if (!is_ipv6_literal(host)) return refused(kind, text, "not an IPv6 address in []");
        rest.remove_prefix(close + 1);
        if (!rest.starts_with(":")) return refused(kind, text, "no :PORT after the host");
        port = rest.substr(1);
    } else {
        // Splitting at the last colon leaves the others in the host, where is_host_name() refuses
        // them: an IPv6 address without brackets ends there.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return refused(kind, text, "no :PORT after the host");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (!is_host_name(host)) return refused(kind, text, "not a host name or IPv4 address");
    }
    // Five digits at most keep number within 99999, so the int cannot overflow before the range
    // test below. "00080" passes as 80, "000080" does not.
    if (port.empty() || port.size() > 5) return refused(kind, text, "the port is not 1 to 65535");
    int number = 0;
    for (const char c : port) {
        if (!is_digit(c)) return refused(kind, text, "the port is not 1 to 65535");
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 65535) return refused(kind, text, "the port is not 1 to 65535");

    PortAddress address;
    address.kind = kind;
    address.host = std::string(host);
    address.tcp_port = number;
    return address;
}

}  // namespace perfora
