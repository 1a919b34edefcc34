// A DNS-over-HTTPS resolver's JSON answer: any bytes give an address, nothing, or an error;
// an address is always a plainly written IPv4 address (the proxy connects to nothing else).
#include "fuzz_support.h"
#include "net/doh_resolver.h"

#include <QHostAddress>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tamsu::DohAnswer answer = tamsu::parseDohAnswer(tamsu::fuzz::bytes(data, size));
    tamsu::fuzz::require(!(answer.address && !answer.error.isEmpty()), "an address or an error, not both");
    if (answer.address) {
        // Plainly written: it reads back the same after a round trip through an address parser.
        QHostAddress address;
        tamsu::fuzz::require(address.setAddress(*answer.address) &&
                                 address.protocol() == QAbstractSocket::IPv4Protocol &&
                                 address.toString() == *answer.address,
                             "an address is a plain IPv4 dotted quad");
    }
    return 0;
}
