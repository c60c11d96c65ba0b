#pragma once

namespace perfora {

// Where the transfer of one machine line stands. The engine alone moves it; everything else
// asks the engine. The events that move it are the operator's buttons, the port opening, the
// machine's bytes (DC1, DC3, the end marks), a CTS change and the engine's own timers.
//
//   idle --Send--> opening port --opened--> sending ---------------------------+
//                      |                      ^  |                             |
//                      |                      |  +--DC3 or CTS low--> held     |
//                      |                      |  <--DC1 or CTS high---+        |
//                      +--opened, Wait for Signal--> waiting for start         |
//                                              (DC1 or CTS: sending)           |
//   sending, held --last line out, Reset, lost port, write error--> idle <-----+
//
//   idle --Receive--> receiving --end mark, silence, Reset, Clear, lost port--> idle
//   idle --Send or Receive of a Mazatrol format--> Mazatrol exchange --its end, Reset--> idle
//
// A receive and a Mazatrol exchange have their own handlers and steps (the bytes-arrived
// handler, the exchange's replies); the phase says that they hold the line.
enum class TransferPhase {
    kIdle,             // no line loop runs and nothing is armed
    kOpeningPort,      // Send pressed: the send starts at the next open of the port that succeeds
    kWaitingForStart,  // an armed send waits for the machine's DC1 or CTS (Wait for Signal)
    kSending,          // the line loop runs: a byte goes at every turn the handshake allows
    kHeld,             // the line loop waits: the machine holds the feed (DC3, or CTS low)
    kReceiving,        // a text receive waits for the machine's program or takes it in
    kMazatrolExchange, // the Mazatrol block protocol, led by the control
};

// What became of one line handed to the port.
enum class LineResult {
    kSent,         // every byte went out (or a filter turned it into nothing)
    kCancelled,    // Reset, Clear or a script's stop came first
    kWriteFailed,  // the port failed or went away part-way
};

}  // namespace perfora
