// Scenario commands of a station on the board's Ethernet wire
// (MAC 02:00:00:00:00:01, IP 169.254.254.2 unless set):
//   eth-station MAC IP                 the station's identity
//   eth-arp IP                         an ARP request for IP, to the broadcast address
//   eth-ping IP [SIZE] [TTL]           an ICMP echo request, SIZE payload bytes (default 56), TTL (default 64)
//   eth-frame "HEX"                    a raw frame (at least 14 bytes; padded to 60)
//   expect-eth KIND [TIMEOUT]          the board's next frame is a valid KIND: arp-reply, echo-reply,
//                                      arp-request; or nothing: no frame within TIMEOUT (default 1s)
//   link up|down                       the cable
// Requests other than ARP go to the board's MAC as the station last learnt
// it (34:12:78:56:BC:9A until an ARP reply says otherwise).
#pragma once
#include "scenario.h"

namespace board {

void AddEthCommands(ScenarioRunner& runner);

}  // namespace board
