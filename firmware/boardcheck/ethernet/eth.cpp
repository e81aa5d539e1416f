// ARP and ICMP echo on the board's own IPv4 address, one received frame per
// call. Frames stay in wire order; the identity is re-read from eth_prop
// for every frame, so a settings change applies from the next one.
#include "eth.h"

#include <string.h>

#include "error.h"
#include "eth_drv.h"
#include "eth_prop.h"
#include "itmr.h"
#include "misc.h"

// Takes one frame at a time from the driver, sorts it by its type field and answers it within the
// same call. eth_FrameProcessing fills RcvBuf and RcvLen; the parsers read that buffer through the
// RCV_ macros, and a request verdict leads to an answer. Answers and ARP requests are put together
// in TempSnd from headers built by the Make functions, then passed to ethernet_WriteRAM. Both
// buffers are static and shared, so an answer has to be built before the next frame is read, and
// these functions must not interrupt one another.
TARPTableElem ARPTable[ARP_TABLE_SIZE];

// Declared as words because the driver copies whole aligned 32-bit words into and out of these
// buffers.
static uint32_t RcvBuf[RCV_BUF_SIZE / 4];
static uint32_t TempSnd[SND_CELL_SIZE / 4];
static uint32_t RcvLen;  // bytes of the frame in RcvBuf
static TEthAddr EthernetMAC;
static TIP4Addr EthernetIP, SubNetMask, Gateway;
static const TEthAddr EthernetBroadcast = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
static const TEthAddr EthernetZero = {{0, 0, 0, 0, 0, 0}};

#define RCV ((uint8_t*)RcvBuf)
#define SND ((uint8_t*)TempSnd)
#define RCV_ETH ((TEthernetHeader*)RCV)
#define RCV_ARP ((TARPPack*)(RCV + ETHERNET_HDR_SIZE))
#define RCV_IP ((TIPHeader*)(RCV + ETHERNET_HDR_SIZE))
#define RCV_ICMP ((TICMPHeader*)(RCV + ETHERNET_HDR_SIZE + IP_HEADER_SIZE))
#define ICMP_DATA_OFS (ETHERNET_HDR_SIZE + IP_HEADER_SIZE + ICMP_HEADER_SIZE)

// Fields of the packed frame layouts may lie at any address: compared bytewise.
static bool SameIP(const void* a, const void* b) { return memcmp(a, b, sizeof(TIP4Addr)) == 0; }
static bool SameMAC(const void* a, const void* b) { return memcmp(a, b, sizeof(TEthAddr)) == 0; }

void eth_FrameProcessing(void) {
  if (error_Is() & HSE2_ERROR) return;
  if (!HasMessage()) return;
  const unsigned len = ethernet_ReadRAM(RcvBuf);
  // The driver returns the length noted in the ring even when it passed over words that did not
  // fit, so the cap keeps later length checks within RcvBuf.
  RcvLen = len < RCV_BUF_SIZE ? len : RCV_BUF_SIZE;
  // Shorter than a header: what lies in the buffer is not this frame's.
  if (RcvLen < ETHERNET_HDR_SIZE) return;
  switch (RCV_ETH->type) {
    case ETHTYPE_ARP:
      // The length test stands first so that arp_Parser cannot take leftovers of an earlier,
      // longer frame for fields of this one.
      if (RcvLen >= ETHERNET_HDR_SIZE + ARP_HEADER_SIZE && arp_Parser() == ARP_OP_CODE_REQUEST) arp_Answer();
      break;
    case ETHTYPE_IPv4:
      if (RcvLen >= ETHERNET_HDR_SIZE + IP_HEADER_SIZE && ip_Parser() == POH_ICMP &&
          icmp_Parser() == CODE_REQUEST)
        icmp_Answer();
      break;
    default: break;
  }
}

uint16_t arp_Parser(void) {
  ethprop_GetIP(&EthernetIP);
  const TARPPack* arp = RCV_ARP;
  // The structure has fixed 6-byte and 4-byte address fields, so other address kinds are turned
  // away before those fields are used.
  if (arp->hrdw_type != HRDW_TRAN_PROT_ETHERNET || arp->prot_type != PROT_CODE_IPv4 ||
      arp->hrdw_addr_length != HRDW_ADDR_LENGTH_ETHERNET || arp->prot_addr_length != LGC_ADDR_LENGTH_IPv4)
    return 0;
  // Runs before the destination test, so stations asking for some other address are recorded too.
  arp_UpdataARPTable(arp->src_hrdw_addr, arp->src_prot_addr);
  return SameIP(&arp->dst_prot_addr, &EthernetIP) ? arp->op_code : 0;
}

char arp_Answer(void) {
  ethprop_GetMAC(&EthernetMAC);
  ethprop_GetIP(&EthernetIP);
  const TEthAddr requester = RCV_ETH->srcMAC;
  const TEthernetHeader eth = ethernet_MakeHeader(requester, EthernetMAC, ETHTYPE_ARP);
  const TARPPack arp =
      arp_MakeHeader(ARP_OP_CODE_ANSWER, EthernetMAC, EthernetIP, requester, RCV_ARP->src_prot_addr);
  memcpy(SND, &eth, ETHERNET_HDR_SIZE);
  memcpy(SND + ETHERNET_HDR_SIZE, &arp, ARP_HEADER_SIZE);
  return (char)ethernet_WriteRAM(TempSnd, ETHERNET_HDR_SIZE + ARP_HEADER_SIZE);
}

// Refreshes an entry only when both addresses match. A known MAC with a new IP address therefore
// takes another slot, and its former entry stays.
void arp_UpdataARPTable(TEthAddr mac, TIP4Addr ip4) {
  for (unsigned i = 0; i < ARP_TABLE_SIZE; i++) {
    if (SameMAC(&ARPTable[i].mac_addr, &mac) && SameIP(&ARPTable[i].ip4_addr, &ip4)) {
      ARPTable[i].reg_time = itmr_GetTick();
      return;
    }
  }
  TARPTableElem* e = &ARPTable[arp_FindOldARPRec()];
  e->mac_addr = mac;
  e->ip4_addr = ip4;
  e->reg_time = itmr_GetTick();
}

// Free slots have time 0 and so win over used ones; the strict comparison keeps the lowest index
// on a tie. Times 500, 0, 0 give slot 1.
unsigned arp_FindOldARPRec(void) {
  unsigned oldest = 0;
  for (unsigned i = 1; i < ARP_TABLE_SIZE; i++)
    if (ARPTable[i].reg_time < ARPTable[oldest].reg_time) oldest = i;
  return oldest;
}

// Clearing the whole element also sets reg_time to 0, which marks the slot as free.
void arp_TimeOutARPRec(void) {
  for (unsigned i = 0; i < ARP_TABLE_SIZE; i++)
    if (ARPTable[i].reg_time != 0 && itmr_IsTime(ARPTable[i].reg_time, ARP_REC_TIME_LIFE))
      memset(&ARPTable[i], 0, sizeof(TARPTableElem));
}

char arp_Request(const TIP4Addr* ip_addr) {
  ethprop_GetMAC(&EthernetMAC);
  ethprop_GetIP(&EthernetIP);
  ethprop_GetMask(&SubNetMask);
  ethprop_GetGate(&Gateway);
  // A target outside the subnet is reached through the gateway, so the gateway's MAC is asked for
  // instead. Given the board's own address, sender and target are equal and the request serves as
  // an announcement.
  const TIP4Addr target = CheckSubNetMask(EthernetIP, *ip_addr, SubNetMask) ? *ip_addr : Gateway;
  const TEthernetHeader eth = ethernet_MakeHeader(EthernetBroadcast, EthernetMAC, ETHTYPE_ARP);
  const TARPPack arp = arp_MakeHeader(ARP_OP_CODE_REQUEST, EthernetMAC, EthernetIP, EthernetZero, target);
  memcpy(SND, &eth, ETHERNET_HDR_SIZE);
  memcpy(SND + ETHERNET_HDR_SIZE, &arp, ARP_HEADER_SIZE);
  return (char)ethernet_WriteRAM(TempSnd, ETHERNET_HDR_SIZE + ARP_HEADER_SIZE);
}

char ip_Parser(void) {
  ethprop_GetIP(&EthernetIP);
  const TIPHeader* ip = RCV_IP;
  // Header length 5 means five words, 20 bytes. Packets with IP options are refused because
  // RCV_ICMP expects the ICMP header at a fixed offset.
  if (HINIBBLE(ip->version) != 4 || LONIBBLE(ip->version) != 5) return 0;
  // The MAC is that of the last hop: a host beyond a router is stored with the router's MAC.
  arp_UpdataARPTable(RCV_ETH->srcMAC, ip->src_ip);
  if (!SameIP(&ip->dst_ip, &EthernetIP)) return 0;
  return (char)ip->prot;
}

char icmp_Parser(void) {
  if (RcvLen < ICMP_DATA_OFS) return CODE_ERROR;
  const TICMPHeader* icmp = RCV_ICMP;
  if (icmp->type == TYPE_ECHO_REQUEST && icmp->code == CODE_ECHO_REQUEST) return CODE_REQUEST;
  if (icmp->type == TYPE_ECHO_REPLY && icmp->code == CODE_ECHO_REPLY) return CODE_REPLY;
  return CODE_ERROR;
}

char icmp_Answer(void) {
  const TIPHeader* req = RCV_IP;
  // The IP length sizes the reply, not RcvLen, which leaves out Ethernet padding: a ping with 4
  // data bytes has length 32, though its frame is padded to 60 bytes.
  const uint32_t len = EXCHANGE(req->length);
  // The reply is built only from bytes of this frame and only if it fits.
  if (len < IP_HEADER_SIZE + ICMP_HEADER_SIZE || len + ETHERNET_HDR_SIZE > RcvLen ||
      len + ETHERNET_HDR_SIZE > SND_CELL_SIZE)
    return 0;
  // Cannot wrap below zero, since the test above requires len to cover both headers.
  const uint32_t data_len = len - IP_HEADER_SIZE - ICMP_HEADER_SIZE;
  ethprop_GetMAC(&EthernetMAC);
  const TEthernetHeader eth = ethernet_MakeHeader(RCV_ETH->srcMAC, EthernetMAC, ETHTYPE_IPv4);
  // Source and destination trade places. id and off pass through in wire order, while len is in
  // host order because ip_MakeHdr swaps it.
  const TIPHeader ip = ip_MakeHdr((uint16_t)len, req->id, req->off, req->ttl, req->prot, req->dst_ip, req->src_ip);
  TICMPHeader icmp = icmp_MakeHeader(TYPE_ECHO_REPLY, CODE_ECHO_REPLY);
  // Header and data are summed separately, with the header's cs still 0. The carry is folded in a
  // loop because one fold can carry again: 0x2FFFE becomes 0x10000, then 1.
  uint32_t s = CalcSum((const uint8_t*)&icmp, ICMP_HEADER_SIZE) + CalcSum(RCV + ICMP_DATA_OFS, data_len);
  while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
  icmp.cs = (uint16_t)~s;
  memcpy(SND, &eth, ETHERNET_HDR_SIZE);
  memcpy(SND + ETHERNET_HDR_SIZE, &ip, IP_HEADER_SIZE);
  memcpy(SND + ETHERNET_HDR_SIZE + IP_HEADER_SIZE, &icmp, ICMP_HEADER_SIZE);
  memcpy(SND + ICMP_DATA_OFS, RCV + ICMP_DATA_OFS, data_len);
  return (char)ethernet_WriteRAM(TempSnd, len + ETHERNET_HDR_SIZE);
}

bool CheckSubNetMask(TIP4Addr src_ip, TIP4Addr dst_ip, TIP4Addr mask) {
  for (unsigned i = 0; i < 4; i++)
    if ((src_ip.d8[i] & mask.d8[i]) != (dst_ip.d8[i] & mask.d8[i])) return false;
  return true;
}

// Stores type unswapped, so callers pass it in wire order.
TEthernetHeader ethernet_MakeHeader(TEthAddr dst, TEthAddr src, uint16_t type) {
  TEthernetHeader h;
  h.dstMAC = dst;
  h.srcMAC = src;
  h.type = type;
  return h;
}

TARPPack arp_MakeHeader(uint16_t op_code, TEthAddr src_hrdw_addr, TIP4Addr src_prot_addr, TEthAddr dst_hrdw_addr,
                        TIP4Addr dst_prot_addr) {
  TARPPack p;
  p.hrdw_type = HRDW_TRAN_PROT_ETHERNET;
  p.prot_type = PROT_CODE_IPv4;
  p.hrdw_addr_length = HRDW_ADDR_LENGTH_ETHERNET;
  p.prot_addr_length = LGC_ADDR_LENGTH_IPv4;
  p.op_code = op_code;
  p.src_hrdw_addr = src_hrdw_addr;
  p.src_prot_addr = src_prot_addr;
  p.dst_hrdw_addr = dst_hrdw_addr;
  p.dst_prot_addr = dst_prot_addr;
  return p;
}

TIPHeader ip_MakeHdr(uint16_t length, uint16_t id, uint16_t off, uint8_t ttl, uint8_t prot, TIP4Addr src_ip,
                     TIP4Addr dst_ip) {
  TIPHeader h;
  h.version = 0x45;
  h.service = 0;
  h.length = EXCHANGE(length);
  h.id = id;
  h.off = off;
  h.ttl = ttl;
  h.prot = prot;
  // The checksum is computed over the header including this field, so it has to be zero until the
  // sum is taken.
  h.cs = 0;
  h.src_ip = src_ip;
  h.dst_ip = dst_ip;
  h.cs = CalcHeaderCS((const uint8_t*)&h, IP_HEADER_SIZE);
  return h;
}

TICMPHeader icmp_MakeHeader(uint8_t type, uint8_t code) {
  TICMPHeader h;
  h.type = type;
  h.code = code;
  // Stays zero for the caller, which fills it in once the data has been summed as well.
  h.cs = 0;
  return h;
}
