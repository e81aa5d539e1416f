// Frame layouts of Ethernet, ARP, IPv4 and ICMP as they lie in memory: wire
// order, no padding. 16-bit protocol constants are stored byte-swapped so
// that they compare with the raw little-endian field.
#pragma once
#include <stddef.h>
#include <stdint.h>

// On the wire the type is the bytes 08 06; a little-endian 16-bit load of them gives 0x0608.
#define ETHTYPE_ARP 0x0608
#define ETHTYPE_IPv4 0x0008
#define ETHTYPE_IPv6 0xDD86

// Hardware type 1 travels as 00 01, which loads as 0x0100, hence 256. The ARP operation codes 1
// and 2 become 256 and 512 in the same way.
#define HRDW_TRAN_PROT_ETHERNET 256
#define PROT_CODE_IPv4 8
// The two length fields are single bytes, so their constants are not swapped.
#define HRDW_ADDR_LENGTH_ETHERNET 6
#define LGC_ADDR_LENGTH_IPv4 4
#define ARP_OP_CODE_REQUEST 256
#define ARP_OP_CODE_ANSWER 512

// Compared with the one-byte prot field of the IPv4 header, so these are plain protocol numbers.
#define POH_ICMP 1
#define POH_IGMP 2
#define POH_TCP 6
#define POH_UDP 17

#define TYPE_ECHO_REQUEST 8
#define CODE_ECHO_REQUEST 0
#define TYPE_ECHO_REPLY 0
#define CODE_ECHO_REPLY 0

#define ETHERNET_HDR_SIZE 14
#define ARP_HEADER_SIZE 28
#define IP_HEADER_SIZE 20
// Counts type, code and checksum only; the identifier and sequence number of an echo message
// belong to the data behind it.
#define ICMP_HEADER_SIZE 4

typedef struct {
  uint8_t addr[6];
} TEthAddr;

typedef union {
  uint8_t d8[4];
  uint16_t d16[2];
} TIP4Addr;

// Being 14 bytes long, it leaves the IP header 2 bytes off a 32-bit boundary in an aligned frame
// buffer. The packed attribute makes the compiler allow for such addresses when fields are
// accessed by name.
typedef struct __attribute__((packed)) {
  TEthAddr dstMAC;
  TEthAddr srcMAC;
  uint16_t type;
} TEthernetHeader;

// Fits only ARP for IPv4 over Ethernet: address lengths other than 6 and 4 would shift each field
// after src_hrdw_addr.
typedef struct __attribute__((packed)) {
  uint16_t hrdw_type;
  uint16_t prot_type;
  uint8_t hrdw_addr_length;
  uint8_t prot_addr_length;
  uint16_t op_code;
  TEthAddr src_hrdw_addr;
  TIP4Addr src_prot_addr;
  TEthAddr dst_hrdw_addr;
  TIP4Addr dst_prot_addr;
} TARPPack;

// Covers a header without options. A first byte of 0x45 means 5 words, 20 bytes; with a larger low
// nibble the payload starts further on than this struct's end.
typedef struct __attribute__((packed)) {
  uint8_t version;  // version (high nibble), header length in words (low nibble)
  uint8_t service;
  // Counts header and payload, not the padding of a short frame. A total of 84 bytes (00 54) loads
  // as 0x5400 and needs EXCHANGE before arithmetic.
  uint16_t length;  // big-endian
  uint16_t id;
  // Flags in the top three bits, then the fragment offset in units of 8 bytes, all in wire order:
  // "don't fragment" alone (40 00) loads as 0x0040.
  uint16_t off;
  uint8_t ttl;
  uint8_t prot;
  // Covers the IP header only, whereas the ICMP checksum covers the ICMP header and its data.
  uint16_t cs;
  TIP4Addr src_ip;
  TIP4Addr dst_ip;
} TIPHeader;

typedef struct __attribute__((packed)) {
  uint8_t type;
  uint8_t code;
  uint16_t cs;
} TICMPHeader;

typedef struct __attribute__((packed)) {
  TEthernetHeader eth;
  TIPHeader ip;
} TETHIPHeader;

// Laid over a frame from byte 14, not from its start; icmp is in the right place only when the IP
// header has no options.
typedef struct __attribute__((packed)) {
  TIPHeader ip;
  TICMPHeader icmp;
} TIPICMPHeader;

static_assert(sizeof(TEthAddr) == 6);
static_assert(sizeof(TIP4Addr) == 4);
static_assert(sizeof(TEthernetHeader) == ETHERNET_HDR_SIZE);
static_assert(offsetof(TEthernetHeader, dstMAC) == 0);
static_assert(offsetof(TEthernetHeader, srcMAC) == 6);
static_assert(offsetof(TEthernetHeader, type) == 12);

static_assert(sizeof(TARPPack) == ARP_HEADER_SIZE);
// Offsets are written as positions in the whole frame less the Ethernet header: op_code is at
// frame byte 20, so 6 here.
static_assert(offsetof(TARPPack, hrdw_type) == 14 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, prot_type) == 16 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, hrdw_addr_length) == 18 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, prot_addr_length) == 19 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, op_code) == 20 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, src_hrdw_addr) == 22 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, src_prot_addr) == 28 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, dst_hrdw_addr) == 32 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TARPPack, dst_prot_addr) == 38 - ETHERNET_HDR_SIZE);

static_assert(sizeof(TIPHeader) == IP_HEADER_SIZE);
static_assert(offsetof(TIPHeader, version) == 14 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, service) == 15 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, length) == 16 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, id) == 18 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, off) == 20 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, ttl) == 22 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, prot) == 23 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, cs) == 24 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, src_ip) == 26 - ETHERNET_HDR_SIZE);
static_assert(offsetof(TIPHeader, dst_ip) == 30 - ETHERNET_HDR_SIZE);

static_assert(sizeof(TICMPHeader) == ICMP_HEADER_SIZE);
static_assert(offsetof(TICMPHeader, type) == 0);
static_assert(offsetof(TICMPHeader, code) == 1);
static_assert(offsetof(TICMPHeader, cs) == 2);

static_assert(sizeof(TETHIPHeader) == ETHERNET_HDR_SIZE + IP_HEADER_SIZE);
static_assert(offsetof(TETHIPHeader, ip) == 14);
static_assert(sizeof(TIPICMPHeader) == IP_HEADER_SIZE + ICMP_HEADER_SIZE);
static_assert(offsetof(TIPICMPHeader, icmp) == 34 - ETHERNET_HDR_SIZE);
