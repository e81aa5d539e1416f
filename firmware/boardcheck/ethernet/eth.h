// Frame processing: answers ARP requests and ICMP echo requests for the own
// IPv4 address and keeps a table of the stations heard from.
#pragma once
#include <stdint.h>

#include "prot_hdr.h"

#define ARP_TABLE_SIZE 16
#define ARP_REC_TIME_LIFE 180000
#define RCV_BUF_SIZE 1500
#define SND_CELL_SIZE 1500

#define CODE_ERROR 0
#define CODE_REQUEST 1
#define CODE_REPLY 2

typedef struct {
  TEthAddr mac_addr;
  TIP4Addr ip4_addr;
  uint32_t reg_time;  // tick of the last time heard; 0 = free
} TARPTableElem;

void eth_FrameProcessing(void);
uint16_t arp_Parser(void);
char arp_Answer(void);
void arp_UpdataARPTable(TEthAddr mac, TIP4Addr ip4);
unsigned arp_FindOldARPRec(void);
void arp_TimeOutARPRec(void);
char arp_Request(const TIP4Addr* ip_addr);
char ip_Parser(void);
char icmp_Parser(void);
char icmp_Answer(void);
bool CheckSubNetMask(TIP4Addr src_ip, TIP4Addr dst_ip, TIP4Addr mask);
TEthernetHeader ethernet_MakeHeader(TEthAddr dst, TEthAddr src, uint16_t type);
TARPPack arp_MakeHeader(uint16_t op_code, TEthAddr src_hrdw_addr, TIP4Addr src_prot_addr, TEthAddr dst_hrdw_addr,
                        TIP4Addr dst_prot_addr);
TIPHeader ip_MakeHdr(uint16_t length, uint16_t id, uint16_t off, uint8_t ttl, uint8_t prot, TIP4Addr src_ip,
                     TIP4Addr dst_ip);
TICMPHeader icmp_MakeHeader(uint8_t type, uint8_t code);

extern TARPTableElem ARPTable[ARP_TABLE_SIZE];
