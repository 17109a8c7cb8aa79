// The board as the bus shows it: description file, PCI configuration space, memory and interrupt
// resources, mappings and register access, device properties and interfaces.

#include <cerrno>
#include "plat/be.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/mman.h>
#include <unistd.h>

#include "hdf_internal.h"

namespace hdf {

// FdoQueryForInterface compares a caller's identifier with this one byte by byte, so a driver must
// ask with exactly these values.
const Guid kGuidBusInterfaceStandard = {0x7A1C0E31, 0x5B42, 0x4D7E,
                                        {0x9C, 0x11, 0x2F, 0x60, 0x8A, 0x35, 0xD4, 0x01}};

namespace {

// Resource number i of the bars list starts at kBarBase + i * kBarStride. The third one (i = 2) is
// at 0xC8000000. A resource longer than the stride would run into the next one's range.
constexpr uint64_t kBarBase = 0xC0000000ull;
constexpr uint64_t kBarStride = 0x04000000ull;

// Doubles as the check for a known name: 0 means there is no such resource, and
// SetBoardDescription refuses the list on it. A new kind needs a length here before a description
// can use it.
uint32_t BarLength(const std::string &kind)
{
    if (kind == "regs")
        return 0x100000u;
    if (kind == "cpld")
        return 0x20000u;
    if (kind == "window")
        return HOSTWIN_SIZE;
    if (kind == "csr2155x")
        return K7Board::kCsrSize;
    if (kind == "pcimem")
        return K7Board::kMemSize;
    return 0;
}

// Base 0 lets the text choose its notation: "0x10" is 16, "010" is octal 8, "10" is ten. *out is
// written only on success.
bool ParseNumber(const std::string &text, uint64_t max, uint64_t *out)
{
    if (text.empty())
        return false;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // error would otherwise look like a bad number.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    // A character left after the digits, as in "12x", refuses the whole text.
    if (errno != 0 || *end != 0 || v > max)
        return false;
    *out = v;
    return true;
}

// Turns an address from MmMapIoSpace back into a register space and an offset in it; each accessor
// starts here. The address only identifies the register and is not dereferenced. Without a
// platform the result is null, so a non-null result also tells the callers that gPlatform may be
// used.
const RegisterSpace *SpaceOf(const volatile void *address, size_t width, uint32_t *offset)
{
    if (gPlatform == nullptr)
        return nullptr;
    const uint8_t *p = (const uint8_t *)address;
    for (const RegisterSpace &s : gPlatform->spaces) {
        // The whole access must fit: a 4-byte access at offset 0x1FFFE of the 0x20000-byte cpld
        // space is not found, while a 1-byte access there is.
        if (p >= s.base && p + width <= s.base + s.size) {
            *offset = (uint32_t)(p - s.base);
            return &s;
        }
    }
    return nullptr;
}

uint32_t GetBusData(void *context, uint32_t dataType, void *buffer, uint32_t offset,
                    uint32_t length)
{
    Platform *p = static_cast<Platform *>(context);
    if (p == nullptr || dataType != kPciWhichSpaceConfig || buffer == nullptr ||
        offset >= sizeof(p->pciConfig))
        return 0;
    // A read over the end is cut short and the count returned says so: 16 bytes asked at offset
    // 0xFC give 4.
    uint32_t n = std::min<uint32_t>(length, (uint32_t)sizeof(p->pciConfig) - offset);
    memcpy(buffer, p->pciConfig + offset, n);
    return n;
}

// Configuration space is read-only, but for the older board's bridge control register.
uint32_t SetBusData(void *context, uint32_t dataType, const void *buffer, uint32_t offset,
                    uint32_t length)
{
    Platform *p = static_cast<Platform *>(context);
    if (p == nullptr || dataType != kPciWhichSpaceConfig || buffer == nullptr ||
        offset >= sizeof(p->pciConfig) || p->k7 == nullptr)
        return 0;
    uint32_t n = std::min<uint32_t>(length, (uint32_t)sizeof(p->pciConfig) - offset);
    // The write counts only if it covers byte 0xD8. An offset of 0xD6 with 4 bytes covers 0xD6 to
    // 0xD9, so it passes, and the byte to keep is buffer[2].
    if (offset > 0xD8 || offset + n <= 0xD8)
        return 0;
    p->pciConfig[0xD8] = static_cast<const uint8_t *>(buffer)[0xD8 - offset];
    // The board model gets the whole range with its starting offset, although only byte 0xD8 is
    // stored in the configuration space here.
    p->k7->ConfigWrite(offset, static_cast<const uint8_t *>(buffer), n);
    return n;
}

// The interface holds no count of its users. These entries are filled all the same, so a driver
// can call them without testing for null.
void InterfaceNop(void *context) {}

// The text is 38 characters with upper-case digits. Interfaces are stored and looked up by
// comparing this text, so both sides must build it here.
std::string GuidText(const Guid &g)
{
    char b[64];
    snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
             g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
             g.data4[6], g.data4[7]);
    return b;
}

} // namespace

// Sets one field from its text, with the limit that fits the field. On failure *err holds the
// reason and the field keeps its old value.
bool SetBoardDescription(BoardDescription *desc, const std::string &key, const std::string &value,
                         std::string *err)
{
    uint64_t v = 0;
    auto number = [&](uint64_t max) {
        if (ParseNumber(value, max, &v))
            return true;
        *err = "bad value \"" + value + "\" for " + key;
        return false;
    };
    if (key == "vendor") {
        if (!number(0xFFFF))
            return false;
        desc->vendorId = (uint16_t)v;
    } else if (key == "device") {
        if (!number(0xFFFF))
            return false;
        desc->deviceId = (uint16_t)v;
    } else if (key == "subvendor") {
        if (!number(0xFFFF))
            return false;
        desc->subVendorId = (uint16_t)v;
    } else if (key == "subsystem") {
        if (!number(0xFFFF))
            return false;
        desc->subsystemId = (uint16_t)v;
    } else if (key == "revision") {
        if (!number(0xFF))
            return false;
        desc->revision = (uint8_t)v;
    } else if (key == "bus") {
        if (!number(0xFF))
            return false;
        desc->bus = (uint32_t)v;
    } else if (key == "slot") {
        // A PCI bus has 32 device numbers, 0 to 31.
        if (!number(31))
            return false;
        desc->slot = (uint32_t)v;
    } else if (key == "irq") {
        if (!number(0xFFFF))
            return false;
        desc->irq = (uint32_t)v;
    } else if (key == "bars") {
        // The list is collected aside and assigned only when each name is known. Commas and blanks
        // both separate names, so "regs, window" and "regs window" give the same two. The order
        // matters: it decides the addresses in BuildResources. An empty value gives an empty list.
        std::vector<std::string> bars;
        std::istringstream in(value);
        std::string b;
        while (std::getline(in, b, ',')) {
            std::istringstream words(b);
            std::string w;
            while (words >> w) {
                if (BarLength(w) == 0) {
                    *err = "unknown memory resource \"" + w + "\"";
                    return false;
                }
                bars.push_back(w);
            }
        }
        desc->bars = bars;
    } else {
        *err = "unknown key \"" + key + "\"";
        return false;
    }
    return true;
}

// Applies a file of "key value" lines to *desc, one at a time through SetBoardDescription. Fields
// that the file doesn't name keep what they had, and a later line for the same key wins. When a
// line fails, the lines before it have already taken effect.
bool LoadBoardDescription(const std::string &path, BoardDescription *desc, std::string *err)
{
    std::ifstream in(path);
    if (!in) {
        *err = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        // A comment may follow a value, so the line is cut at the first # before it is split into
        // words.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        std::string value, w;
        // Runs of blanks become a single one: "bars  regs,   window" gives the value "regs,
        // window".
        while (words >> w)
            value += (value.empty() ? "" : " ") + w;
        std::string e;
        if (!SetBoardDescription(desc, key, value, &e)) {
            *err = path + ":" + std::to_string(number) + ": " + e;
            return false;
        }
    }
    return true;
}

// Fills the configuration space and the resource list from the description. The list holds one
// memory resource per bars entry, in the same order, and the interrupt last. MmMapIoSpace relies
// on that to pair resource i with bars[i].
bool BuildResources(Platform *p, std::string *err)
{
    const BoardDescription &d = p->config.board;
    memset(p->pciConfig, 0, sizeof(p->pciConfig));
    // Configuration space is little-endian whatever the host is, hence the le_ writers for the
    // wider fields.
    le_put16(p->pciConfig + 0x00, d.vendorId);
    le_put16(p->pciConfig + 0x02, d.deviceId);
    le_put16(p->pciConfig + 0x04, 0x0006); // memory space and bus master
    le_put16(p->pciConfig + 0x06, 0x0010); // capabilities list
    p->pciConfig[0x08] = d.revision;
    p->pciConfig[0x0A] = 0x20; // processor: PowerPC
    p->pciConfig[0x0B] = 0x0B;
    p->pciConfig[0x0E] = 0x00;
    le_put16(p->pciConfig + 0x2C, d.subVendorId);
    le_put16(p->pciConfig + 0x2E, d.subsystemId);
    p->pciConfig[0x3C] = (uint8_t)d.irq;
    p->pciConfig[0x3D] = 1;

    p->resources.items.clear();
    p->spaces.clear();
    // One bridge model serves both of the older board's kinds, so it is made once, by whichever
    // name comes first.
    for (const std::string &kind : d.bars) {
        if ((kind == "csr2155x" || kind == "pcimem") && p->k7 == nullptr)
            p->k7.reset(new K7Board(&p->device));
    }
    uint32_t index = 0;
    for (const std::string &kind : d.bars) {
        ResourceDescriptor r{};
        r.type = ResourceType::Memory;
        r.rawType = 3;
        r.start = kBarBase + kBarStride * index;
        r.length = BarLength(kind);
        // A PCI header has six base address registers, at 0x10 to 0x24. Resource 1 is written at
        // 0x14 as 0xC4000000. A seventh resource would still be listed but has no register here.
        if (index < 6)
            le_put32(p->pciConfig + 0x10 + 4 * index, (uint32_t)r.start);
        p->resources.items.push_back(r);
        // The window and the bridge's memory are real memory with a base of their own, so they get
        // no register space. MmMapIoSpace must skip the same two kinds when it counts spaces.
        if (kind != "window" && kind != "pcimem") {
            // Reserved without access: registers are reached only through the accessors.
            void *base = mmap(nullptr, r.length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (base == MAP_FAILED) {
                *err = "cannot reserve the register resource";
                // Gives back the spaces reserved by earlier turns of the loop, so a failed call
                // leaves none behind.
                FreeResources(p);
                return false;
            }
            p->spaces.push_back(RegisterSpace{kind, static_cast<uint8_t *>(base), r.length});
        }
        index++;
    }
    ResourceDescriptor irq{};
    irq.type = ResourceType::Interrupt;
    irq.rawType = 2;
    irq.level = d.irq;
    irq.vector = d.irq;
    p->resources.items.push_back(irq);
    return true;
}

// Addresses that MmMapIoSpace gave out for register spaces or the bridge's memory are invalid
// after this. The window's mapping is not touched.
void FreeResources(Platform *p)
{
    for (RegisterSpace &s : p->spaces)
        munmap(s.base, s.size);
    p->spaces.clear();
    p->resources.items.clear();
    p->k7.reset();
}

uint32_t ResourceListGetCount(const ResourceList *list)
{
    return list == nullptr ? 0 : (uint32_t)list->items.size();
}

// The pointer goes into the list's own storage and holds only until the list is rebuilt or freed.
const ResourceDescriptor *ResourceListGetDescriptor(const ResourceList *list, uint32_t index)
{
    if (list == nullptr || index >= list->items.size())
        return nullptr;
    return &list->items[index];
}

// Finds the resource that holds the whole range and gives the matching address: ordinary memory
// for "window" and "pcimem", a reserved address for the register kinds. The latter faults when
// dereferenced and must go through the register accessors.
void *MmMapIoSpace(uint64_t start, size_t length)
{
    if (gPlatform == nullptr || length == 0)
        return nullptr;
    const BoardDescription &d = gPlatform->config.board;
    // Counts register spaces apart from resources. With bars "regs, window, cpld" the cpld is
    // resource 2 but space 1, so 0xC8000004 maps to spaces[1].base + 4.
    size_t spaceIndex = 0;
    for (size_t i = 0; i < d.bars.size() && i < gPlatform->resources.items.size(); i++) {
        const ResourceDescriptor &r = gPlatform->resources.items[i];
        bool isWindow = d.bars[i] == "window";
        bool isMemory = d.bars[i] == "pcimem";
        uint8_t *base = isWindow   ? gPlatform->window.base
                        : isMemory ? gPlatform->k7->Memory()
                                   : (spaceIndex < gPlatform->spaces.size() ? gPlatform->spaces[spaceIndex].base : nullptr);
        if (!isWindow && !isMemory)
            spaceIndex++;
        // A range that starts in a resource but runs past its end matches nothing and gives null.
        if (start >= r.start && start - r.start + length <= r.length)
            return base == nullptr ? nullptr : base + (start - r.start);
    }
    return nullptr;
}

void MmUnmapIoSpace(void *address, size_t length)
{
    // The mappings live as long as the daemon; nothing to give back.
}

// Chooses the model by the space's kind: the bridge, the processor's registers or the cpld. A cpld
// register is one byte, returned in the low 8 bits. An address outside them reads as all ones, as
// a PCI read that no device answers does.
uint32_t ReadRegisterU32(volatile void *address)
{
    uint32_t offset;
    const RegisterSpace *s = SpaceOf(address, 4, &offset);
    if (s != nullptr && s->kind == "csr2155x")
        return gPlatform->k7->Read32(offset);
    if (s == nullptr || !gPlatform->link) {
        DbgPrint(1, "hdf: 32-bit read of %p outside any register resource\n", (void *)address);
        return 0xFFFFFFFFu;
    }
    return s->kind == "regs" ? gPlatform->link->CcsrRead(offset) : gPlatform->link->CpldRead(offset);
}

// The thread's burst (hdf.h): how deep, and whether a doorbell waits for its end.
thread_local unsigned tBurstDepth = 0;
thread_local bool tBellDeferred = false;
thread_local bool tBellSoon = false; // a doorbell that may wait (WriteRegisterU32Soon)

// Bursts nest and belong to the calling thread; each BurstBegin needs its BurstEnd on the same
// thread.
void BurstBegin()
{
    tBurstDepth++;
}

bool InBurst()
{
    return tBurstDepth > 0;
}

// Sends the held responses first, then rings at most one doorbell. The flags are cleared before
// the link is tested, so a doorbell held while there is no link is dropped and not rung later.
void BurstFlush()
{
    FlushHeldResponses();
    bool now = tBellDeferred, soon = tBellSoon;
    tBellDeferred = tBellSoon = false;
    if (gPlatform == nullptr || !gPlatform->link)
        return;
    if (now)
        gPlatform->link->CcsrWrite(HOSTBELL_MSIIR, HOSTBELL_MSIIR_DOORBELL); // covers the other
    else if (soon)
        gPlatform->link->DoorbellSoon();
}

void BurstEnd()
{
    // Only the outermost end flushes: a depth of 2 goes to 1 and nothing happens, then 1 goes to 0
    // and the flush runs. An end without a begin is ignored, so the unsigned depth cannot wrap.
    if (tBurstDepth > 0 && --tBurstDepth == 0)
        BurstFlush();
}

void WriteRegisterU32(volatile void *address, uint32_t value)
{
    uint32_t offset;
    const RegisterSpace *s = SpaceOf(address, 4, &offset);
    if (s != nullptr && s->kind == "csr2155x") {
        gPlatform->k7->Write32(offset, value);
        return;
    }
    if (s == nullptr || !gPlatform->link) {
        DbgPrint(1, "hdf: 32-bit write of %p outside any register resource\n", (void *)address);
        return;
    }
    // Only the exact doorbell value is held back. Other register writes in a burst go out at once,
    // and so ahead of a doorbell written before them.
    if (s->kind == "regs" && offset == HOSTBELL_MSIIR && value == HOSTBELL_MSIIR_DOORBELL &&
        tBurstDepth > 0) {
        tBellDeferred = true; // one doorbell for the whole burst, at its end
        return;
    }
    if (s->kind == "regs")
        gPlatform->link->CcsrWrite(offset, value);
    else
        gPlatform->link->CpldWrite(offset, (uint8_t)value);
}

// Only the doorbell can wait. A different register or value, or a missing link, takes the plain
// path, which also prints the message for a bad address.
void WriteRegisterU32Soon(volatile void *address, uint32_t value)
{
    uint32_t offset;
    const RegisterSpace *s = SpaceOf(address, 4, &offset);
    if (s == nullptr || s->kind != "regs" || offset != HOSTBELL_MSIIR ||
        value != HOSTBELL_MSIIR_DOORBELL || !gPlatform->link) {
        WriteRegisterU32(address, value);
        return;
    }
    if (tBurstDepth > 0)
        tBellSoon = true; // at the burst's end, unless the burst rings at once anyway
    else
        gPlatform->link->DoorbellSoon();
}

uint8_t ReadRegisterU8(volatile void *address)
{
    uint32_t offset;
    const RegisterSpace *s = SpaceOf(address, 1, &offset);
    if (s != nullptr && s->kind == "csr2155x")
        return gPlatform->k7->Read8(offset);
    if (s == nullptr || !gPlatform->link) {
        DbgPrint(1, "hdf: 8-bit read of %p outside any register resource\n", (void *)address);
        return 0xFF;
    }
    if (s->kind == "cpld")
        return gPlatform->link->CpldRead(offset);
    // The processor's registers are read as whole words, so a byte read has the side effects of
    // reading its word. With 0x11223344 at offset 0, offset 1 shifts by 16 and gives 0x22.
    uint32_t word = gPlatform->link->CcsrRead(offset & ~3u);
    return (uint8_t)(word >> (8 * (3 - (offset & 3)))); // the processor's registers are big-endian
}

void WriteRegisterU8(volatile void *address, uint8_t value)
{
    uint32_t offset;
    const RegisterSpace *s = SpaceOf(address, 1, &offset);
    if (s != nullptr && s->kind == "csr2155x") {
        gPlatform->k7->Write8(offset, value);
        return;
    }
    if (s == nullptr || !gPlatform->link) {
        DbgPrint(1, "hdf: 8-bit write of %p outside any register resource\n", (void *)address);
        return;
    }
    // The cpld takes single bytes. For the processor's registers a byte write is not turned into a
    // read and write of the word; it is only reported.
    if (s->kind == "cpld")
        gPlatform->link->CpldWrite(offset, value);
    else
        DbgPrint(1, "hdf: 8-bit write to processor register 0x%X ignored\n", offset);
}

Status DeviceQueryProperty(Device *device, DeviceProperty property, uint32_t *value)
{
    if (device == nullptr || value == nullptr || device->platform == nullptr)
        return kInvalidParameter;
    const BoardDescription &d = device->platform->config.board;
    switch (property) {
    case DeviceProperty::BusNumber:
        *value = d.bus;
        return kSuccess;
    // Slot 3 gives 0x00030000.
    case DeviceProperty::Address:
        *value = d.slot << 16; // device in the high word, function 0
        return kSuccess;
    }
    return kInvalidParameter;
}

Status FdoQueryForInterface(Device *device, const Guid &guid, BusInterfaceStandard *iface,
                            uint16_t size, uint16_t version)
{
    if (device == nullptr || iface == nullptr)
        return kInvalidParameter;
    if (memcmp(&guid, &kGuidBusInterfaceStandard, sizeof(Guid)) != 0)
        return kNotSupported;
    // The version must be exactly 1, while a larger buffer is accepted; only the structure's own
    // size is cleared and filled.
    if (version != 1 || size < sizeof(BusInterfaceStandard))
        return kInvalidParameter;
    memset(iface, 0, sizeof(*iface));
    iface->Size = (uint16_t)sizeof(BusInterfaceStandard);
    iface->Version = 1;
    // GetBusData and SetBusData cast this context back to Platform, so it must stay that type.
    iface->Context = device->platform;
    iface->InterfaceReference = InterfaceNop;
    iface->InterfaceDereference = InterfaceNop;
    iface->GetBusData = GetBusData;
    iface->SetBusData = SetBusData;
    return kSuccess;
}

// Records the interface's name and, when a directory is configured, makes a link there to the
// socket. The reference string is part of the name but not of the link, so interfaces that differ
// only by reference share one link.
Status DeviceCreateDeviceInterface(Device *device, const Guid &guid, const char *reference)
{
    if (device == nullptr || device->platform == nullptr)
        return kInvalidParameter;
    const HostConfig &c = device->platform->config;
    std::string name = "\\\\?\\" + c.name + "#" + GuidText(guid);
    if (reference != nullptr && reference[0] != 0)
        name += std::string("\\") + reference;
    device->interfaces.push_back(name);
    if (!c.interfaceDir.empty()) {
        // Host programs find the device by its interface: a link to the channel-file socket.
        std::string link = c.interfaceDir + "/" + c.name + "#" + GuidText(guid);
        // symlink fails when the name exists, so a link left by an earlier run has to go first. A
        // failure here is ignored, since usually there is nothing to remove.
        unlink(link.c_str());
        if (symlink(c.socketPath.c_str(), link.c_str()) != 0) {
            // Takes the name back, so that a later lookup doesn't find an interface whose link
            // could not be made.
            device->interfaces.pop_back();
            return kAccessDenied;
        }
    }
    return kSuccess;
}

// Finds the first interface whose name ends in the identifier and the reference, whatever the
// device is called. Without a reference, an interface created with one doesn't match, because its
// name ends in the reference.
Status DeviceRetrieveDeviceInterfaceString(Device *device, const Guid &guid, const char *reference,
                                           char *buffer, size_t size)
{
    if (device == nullptr || buffer == nullptr || size == 0)
        return kInvalidParameter;
    std::string want = "#" + GuidText(guid);
    if (reference != nullptr && reference[0] != 0)
        want += std::string("\\") + reference;
    for (const std::string &i : device->interfaces) {
        if (i.size() >= want.size() && i.compare(i.size() - want.size(), want.size(), want) == 0) {
            // The terminating zero counts: a name of 50 characters needs a size of 51. A short
            // buffer is left untouched.
            if (i.size() + 1 > size)
                return kBufferTooSmall;
            memcpy(buffer, i.c_str(), i.size() + 1);
            return kSuccess;
        }
    }
    return kObjectNameNotFound;
}

} // namespace hdf
