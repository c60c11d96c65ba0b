// The telnet framing and option negotiation of the RFC 2217 port, byte by byte. The tables
// restate the protocol's numbers (IAC 255, SB 250, SE 240, WILL 251 ... COM-PORT 44) instead
// of taking them from the code, so a wrong constant is caught.
#include "qt/telnet_codec.h"

#include <gtest/gtest.h>

#include "qt/com_port_option.h"
#include "qt/telnet_options.h"

namespace perfora {
namespace {

using Kind = TelnetEvent::Kind;

// Takes ints so that tables can mix protocol numbers above 127 with characters. Bytes are appended
// one at a time, so a 0 is kept as data and does not end the string.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The payload stays empty, and since events are compared whole, a decoder that put stray bytes
// into a negotiation would fail.
TelnetEvent negotiation(Kind kind, int option) {
    return TelnetEvent{kind, static_cast<unsigned char>(option), {}};
}

// The payload is what the decoder should hand over: without the option byte, with doubled 255s
// already made single, and without the closing 255 240.
TelnetEvent subnegotiation(int option, std::string payload) {
    return TelnetEvent{Kind::kSubnegotiation, static_cast<unsigned char>(option),
                       std::move(payload)};
}

// Data and events are collected apart, so the tables check the order within each but not how the
// two were interleaved.
struct Decoded {
    std::string data;
    std::vector<TelnetEvent> events;
};

// A fresh decoder for each call keeps an unfinished command in one case from leaking into the
// next.
Decoded decode_whole(std::string_view in, bool binary) {
    TelnetDecoder decoder;
    decoder.set_binary(binary);
    Decoded out;
    decoder.decode(in, out.data, out.events);
    return out;
}

// Feeds the same stream through one decoder in pieces of a single byte, so each command is cut at
// every possible place. The decoder must carry its state from call to call and append to the
// outputs rather than replace them.
Decoded decode_byte_by_byte(std::string_view in, bool binary) {
    TelnetDecoder decoder;
    decoder.set_binary(binary);
    Decoded out;
    for (const char c : in)
        decoder.decode(std::string_view(&c, 1), out.data, out.events);
    return out;
}

// Each stream is decoded in one piece and again byte by byte, and both must give the same data and
// events. This catches a decoder that looks ahead within its buffer, since a network read may end
// anywhere.
TEST(TelnetDecoder, splitsDataFromCommandsHoweverTheBytesArePieced) {
    struct Case {
        const char* what;
        std::string in;
        bool binary;
        std::string data;
        std::vector<TelnetEvent> events;
    };
    // Covers 0 to 254. 255 is left out because a single one starts a command; the cases with
    // doubled 255 cover it.
    const std::string all_but_iac = [] {
        std::string s;
        for (int b = 0; b < 255; ++b)
            s.push_back(static_cast<char>(b));
        return s;
    }();
    // In the subnegotiation case, 101 0 0 255 255 255 240 is read from the left: the first two
    // 255s are one data byte, the third with 240 is the end, so the payload is 101 0 0 255 and X
    // is data again. Outside binary the decoder must remember a CR: a following 0 is dropped, but
    // a following 255 must still begin a command or a doubled byte.
    const Case cases[] = {
        {"plain data", "G01 X1.\r\n", true, "G01 X1.\r\n", {}},
        {"every byte but 255 as it is in binary", all_but_iac, true, all_but_iac, {}},
        {"doubled 255 is one data byte",
         bytes({'A', 255, 255, 'B'}),
         true,
         bytes({'A', 255, 'B'}),
         {}},
        {"four 255 are two", bytes({255, 255, 255, 255}), true, bytes({255, 255}), {}},
        {"WILL WONT DO DONT",
         bytes({255, 251, 3, 255, 252, 1, 255, 253, 0, 255, 254, 44}),
         true,
         "",
         {negotiation(Kind::kWill, 3), negotiation(Kind::kWont, 1), negotiation(Kind::kDo, 0),
          negotiation(Kind::kDont, 44)}},
        {"negotiation amid data",
         bytes({'%', 255, 253, 44, '\r', '\n'}),
         true,
         "%\r\n",
         {negotiation(Kind::kDo, 44)}},
        {"subnegotiation with a doubled 255 inside",
         bytes({255, 250, 44, 101, 0, 0, 255, 255, 255, 240, 'X'}),
         true,
         "X",
         {subnegotiation(44, bytes({101, 0, 0, 255}))}},
        {"empty subnegotiation",
         bytes({255, 250, 44, 255, 240}),
         true,
         "",
         {subnegotiation(44, "")}},
        {"commands of no use are skipped (NOP, GA, AYT, a stray SE)",
         bytes({'a', 255, 241, 'b', 255, 249, 'c', 255, 246, 'd', 255, 240, 'e'}),
         true,
         "abcde",
         {}},
        {"a subnegotiation broken off by a command is dropped, the command taken",
         bytes({255, 250, 44, 107, 16, 255, 251, 1, 'Z'}),
         true,
         "Z",
         {negotiation(Kind::kWill, 1)}},
        {"a subnegotiation broken off by a stray command byte is dropped",
         bytes({255, 250, 44, 107, 255, 241, 'Q'}),
         true,
         "Q",
         {}},
        {"a network virtual terminal's CR NUL is CR",
         bytes({'A', '\r', 0, 'B', '\r', '\n'}),
         false,
         "A\rB\r\n",
         {}},
        {"in binary CR NUL stays", bytes({'\r', 0}), true, bytes({'\r', 0}), {}},
        {"CR then IAC IAC outside binary", bytes({'\r', 255, 255}), false, bytes({'\r', 255}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded whole = decode_whole(c.in, c.binary);
        EXPECT_EQ(whole.data, c.data);
        EXPECT_EQ(whole.events, c.events);
        const Decoded pieces = decode_byte_by_byte(c.in, c.binary);
        EXPECT_EQ(pieces.data, c.data);
        EXPECT_EQ(pieces.events, c.events);
    }
}

TEST(TelnetDecoder, aSubnegotiationOverTheLimitIsDroppedAndTheStreamGoesOn) {
    // The payload is 100 and then the limit plus 10 more bytes, 11 over in all. The decoder has to
    // go on looking for the closing 255 240 while it discards, or it would swallow DATA and the
    // valid message after it.
    std::string in = bytes({255, 250, 44, 100});
    in += std::string(TelnetDecoder::kSubnegotiationLimit + 10, 'S');
    in += bytes({255, 240});
    in += "DATA";
    in += bytes({255, 250, 44, 107, 16, 255, 240});
    for (const auto& decoded : {decode_whole(in, true), decode_byte_by_byte(in, true)}) {
        EXPECT_EQ(decoded.data, "DATA");
        // Exactly one event may come out: the oversized message is dropped whole, not delivered
        // cut short, and the small one after it is intact.
        EXPECT_EQ(decoded.events, std::vector<TelnetEvent>{subnegotiation(44, bytes({107, 16}))});
    }
    // Exactly at the limit it is kept.
    std::string at_limit = bytes({255, 250, 44});
    // The option byte 44 does not count towards the limit; only the bytes after it do.
    at_limit += std::string(TelnetDecoder::kSubnegotiationLimit, 'S');
    at_limit += bytes({255, 240});
    EXPECT_EQ(decode_whole(at_limit, true).events.size(), 1u);
}

TEST(TelnetEncoding, everyByteGoesOutSoThatItDecodesBackToItself) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary);
        std::string sent;
        // Escaping each byte alone shows that the result does not depend on the next byte, so a
        // sender may split its data anywhere.
        for (const char c : all)
            sent += telnet_escape(std::string_view(&c, 1), binary);
        // 256 bytes plus one for the doubled 255 make 257. Outside binary the CR also gets a 0
        // after it, which makes 258.
        EXPECT_EQ(sent.size(), binary ? 257u : 258u);
        EXPECT_EQ(decode_byte_by_byte(sent, binary).data, all);
        EXPECT_TRUE(decode_whole(sent, binary).events.empty());
    }
    EXPECT_EQ(telnet_escape(bytes({255, 'A', '\r', '\n'}), true),
              bytes({255, 255, 'A', '\r', '\n'}));
    // Outside binary even the CR of a CR LF pair gets its 0. The decoder drops that 0 again, so
    // the far end still receives CR LF.
    EXPECT_EQ(telnet_escape(bytes({'\r', '\n'}), false), bytes({'\r', 0, '\n'}));
    EXPECT_EQ(telnet_command(251, 44), bytes({255, 251, 44}));
    // Only the 255 in the payload is doubled; zeros pass as they are, and the closing 255 240
    // stays single so that it can be told from data.
    EXPECT_EQ(telnet_subnegotiation(44, bytes({1, 0, 0, 255, 0})),
              bytes({255, 250, 44, 1, 0, 0, 255, 255, 0, 255, 240}));
}

TEST(TelnetOptions, theClientAsksOnceAndAnswersOnlyWhatChanges) {
    // The first list holds the options we offer to perform ourselves, the second those we ask the
    // server to perform. COM-PORT 44 is in the first only, so it is offered with WILL but not
    // requested with DO.
    TelnetOptions options({0, 3, 44}, {0, 3});
    EXPECT_EQ(options.start(), bytes({255, 251, 0, 255, 251, 3, 255, 251, 44,  // WILL
                                      255, 253, 0, 255, 253, 3}));             // DO
    // Sending an offer does not count as an answer; until the server replies, the option is still
    // open.
    EXPECT_FALSE(options.local_answered(44));
    struct Step {
        const char* what;
        TelnetEvent from_server;
        std::string answer;
    };
    // ser2net's greeting, as it comes: it crosses our requests.
    const Step steps[] = {
        {"WILL SGA answers our DO", negotiation(Kind::kWill, 3), ""},
        {"DO SGA answers our WILL", negotiation(Kind::kDo, 3), ""},
        {"WILL ECHO is refused", negotiation(Kind::kWill, 1), bytes({255, 254, 1})},
        {"DONT ECHO of an option that is off needs no answer", negotiation(Kind::kDont, 1), ""},
        {"DO BINARY answers our WILL", negotiation(Kind::kDo, 0), ""},
        {"WILL BINARY answers our DO", negotiation(Kind::kWill, 0), ""},
        {"DO COM-PORT answers our WILL", negotiation(Kind::kDo, 44), ""},
        {"a repeated DO is not answered again", negotiation(Kind::kDo, 3), ""},
        {"DO of an option we do not do is refused", negotiation(Kind::kDo, 24),
         bytes({255, 252, 24})},
        {"WONT of an option on turns it off, confirmed", negotiation(Kind::kWont, 3),
         bytes({255, 254, 3})},
        {"and again needs nothing", negotiation(Kind::kWont, 3), ""},
        {"DONT of one of ours turns it off, confirmed", negotiation(Kind::kDont, 0),
         bytes({255, 252, 0})},
        {"and DO turns it on again, confirmed", negotiation(Kind::kDo, 0), bytes({255, 251, 0})},
    };
    // The steps share one options object and depend on their order. DO 3 first settles our offer
    // and the repeat finds nothing to change; WONT 3 is confirmed once and then ignored. Answering
    // a message that changes nothing could make both ends reply to each other without end.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(options.receive(step.from_server), step.answer);
    }
    EXPECT_TRUE(options.local_enabled(44));
    // Option 0 went on, off with DONT and on again with DO, so this checks the state after the
    // whole sequence. Our side and the server's side are kept apart: DONT 0 left the server's own
    // option 0 on.
    EXPECT_TRUE(options.local_enabled(0));
    EXPECT_TRUE(options.remote_enabled(0));
    EXPECT_FALSE(options.remote_enabled(3));
    EXPECT_FALSE(options.remote_enabled(1));
    EXPECT_FALSE(options.local_refused(44));
}

TEST(TelnetOptions, aRefusedOfferIsKnownAsRefused) {
    TelnetOptions options({44}, {});
    options.start();
    // The refusal replies to our own offer, which never took effect, so there is nothing to
    // confirm and the answer is empty.
    EXPECT_EQ(options.receive(negotiation(Kind::kDont, 44)), "");
    EXPECT_TRUE(options.local_answered(44));
    // Refused and not yet answered both leave local_enabled() false; this pair of queries is what
    // tells them apart.
    EXPECT_TRUE(options.local_refused(44));
    EXPECT_FALSE(options.local_enabled(44));
}

// Compares each built message with its complete frame, 255 250 44 at the front and 255 240 at the
// end. The expected side uses plain numbers while the calls use the named constants, so a wrong
// constant shows up.
TEST(ComPortOption, theClientsCommandsOnTheWire) {
    struct Case {
        const char* what;
        std::string message;
        std::string wire;
    };
    // The baud rate travels as four bytes, highest first: 9600 is 0x2580, so 0 0 0x25 0x80. A rate
    // of 0xFF ends in a 255, which must be doubled or it would merge with the closing 255 240.
    const Case cases[] = {
        {"9600 baud", com_port_set_baud_rate(9600),
         bytes({255, 250, 44, 1, 0, 0, 0x25, 0x80, 255, 240})},
        {"a rate with 255 in it is doubled", com_port_set_baud_rate(0xFF),
         bytes({255, 250, 44, 1, 0, 0, 0, 255, 255, 255, 240})},
        {"7 data bits", com_port_set_data_size(7), bytes({255, 250, 44, 2, 7, 255, 240})},
        {"no parity", com_port_set_parity('N'), bytes({255, 250, 44, 3, 1, 255, 240})},
        {"odd parity", com_port_set_parity('O'), bytes({255, 250, 44, 3, 2, 255, 240})},
        {"even parity", com_port_set_parity('E'), bytes({255, 250, 44, 3, 3, 255, 240})},
        {"1 stop bit", com_port_set_stop_size(1), bytes({255, 250, 44, 4, 1, 255, 240})},
        {"2 stop bits", com_port_set_stop_size(2), bytes({255, 250, 44, 4, 2, 255, 240})},
        {"no flow control", com_port_command(com_port::kSetControl, com_port::kFlowNone),
         bytes({255, 250, 44, 5, 1, 255, 240})},
        {"hardware flow control", com_port_command(com_port::kSetControl, com_port::kFlowHardware),
         bytes({255, 250, 44, 5, 3, 255, 240})},
        {"DTR on", com_port_command(com_port::kSetControl, com_port::kDtrOn),
         bytes({255, 250, 44, 5, 8, 255, 240})},
        {"DTR off", com_port_command(com_port::kSetControl, com_port::kDtrOff),
         bytes({255, 250, 44, 5, 9, 255, 240})},
        {"RTS on", com_port_command(com_port::kSetControl, com_port::kRtsOn),
         bytes({255, 250, 44, 5, 11, 255, 240})},
        {"RTS off", com_port_command(com_port::kSetControl, com_port::kRtsOff),
         bytes({255, 250, 44, 5, 12, 255, 240})},
        {"modem-state mask for CTS", com_port_command(com_port::kSetModemStateMask, 0x11),
         bytes({255, 250, 44, 11, 0x11, 255, 240})},
        {"purge what came from the line",
         com_port_command(com_port::kPurgeData, com_port::kPurgeReceived),
         bytes({255, 250, 44, 12, 1, 255, 240})},
        {"purge both", com_port_command(com_port::kPurgeData, com_port::kPurgeBoth),
         bytes({255, 250, 44, 12, 3, 255, 240})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.message, c.wire);
    }
}

// The payloads are as the decoder delivers them, already without framing and option byte. Each
// must parse to a full message or to nothing; a wrong length is refused, not padded or cut.
TEST(ComPortOption, theServersMessagesAreReadAndMalformedOnesRefused) {
    struct Case {
        const char* what;
        std::string payload;
        std::optional<ComPortMessage> message;
    };
    // Server codes lie 100 above the client's: 105 comes back as kSetControl, which goes out as 5.
    // The rate 0 0 0x4B 0x00 is 75 * 256 = 19200. Suspend and resume carry no value and report 0,
    // and the signature's text goes into the last field.
    const Case cases[] = {
        {"baud rate answer", bytes({101, 0, 0, 0x4B, 0x00}),
         ComPortMessage{com_port::kSetBaudRate, 19200, ""}},
        {"data size answer", bytes({102, 7}), ComPortMessage{com_port::kSetDataSize, 7, ""}},
        {"parity answer", bytes({103, 3}), ComPortMessage{com_port::kSetParity, 3, ""}},
        {"stop size answer", bytes({104, 2}), ComPortMessage{com_port::kSetStopSize, 2, ""}},
        {"control answer", bytes({105, 3}), ComPortMessage{com_port::kSetControl, 3, ""}},
        {"modem state: CTS", bytes({107, 0x11}),
         ComPortMessage{com_port::kNotifyModemState, 0x11, ""}},
        {"suspend", bytes({108}), ComPortMessage{com_port::kFlowControlSuspend, 0, ""}},
        {"resume", bytes({109}), ComPortMessage{com_port::kFlowControlResume, 0, ""}},
        {"purge answer", bytes({112, 3}), ComPortMessage{com_port::kPurgeData, 3, ""}},
        {"signature", std::string(1, char(100)) + "ser2net",
         ComPortMessage{com_port::kSignature, 0, "ser2net"}},
        {"empty", "", std::nullopt},
        {"a client command, not an answer", bytes({1, 0, 0, 0x25, 0x80}), std::nullopt},
        {"a command the option does not have", bytes({113, 0}), std::nullopt},
        {"short baud rate", bytes({101, 0, 0x25, 0x80}), std::nullopt},
        {"long baud rate", bytes({101, 0, 0, 0, 0x25, 0x80}), std::nullopt},
        {"modem state without its value", bytes({107}), std::nullopt},
        {"suspend with a value", bytes({108, 1}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_com_port_message(c.payload), c.message);
    }
    EXPECT_EQ(com_port_parity_letter(1), 'N');
    EXPECT_EQ(com_port_parity_letter(2), 'O');
    EXPECT_EQ(com_port_parity_letter(3), 'E');
    // A number outside the known parities gives a question mark, so an odd reply from a server
    // cannot pass for a real setting.
    EXPECT_EQ(com_port_parity_letter(9), '?');
}

}  // namespace
}  // namespace perfora
