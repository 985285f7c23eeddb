#pragma once

#include "zel_drivers_export.h"

#include "zel/drivers/net/messageclient.h"

#include <boost/container/small_vector.hpp>

namespace zel {

// One Modbus read or write and, once completed, its reply data: the function code, the unit id
// (stamped by the node), the start address and the register buffer (one entry per register or
// bit; 20 inline, longer buffers on the heap). For a read the buffer's length is the quantity
// asked for and the reply's data lands in it; for a write it holds the values. Made by a
// ModbusNode (or by hand) and handed to a Modbus client, which completes and deletes it like
// any Message. Its memory comes from and returns to an AllocationCache of its own, cleared to
// zero before construction. GUI thread only.
class ZEL_DRIVERS_EXPORT ModbusClientMessage : public Message
{
public:
    using Registers = boost::container::small_vector<quint16, 20>;
    using Reply = std::function<void(ModbusClientMessage *)>;

    ModbusClientMessage() = default;
    ~ModbusClientMessage() override;

    // "MsgId: 7, NodeId: 1, Function: FC_READ_INPUT_REGISTERS, Addr: 100(0x64), Count: 2".
    QString toString() const override;

    // Makes `reply` the target. Kept in the message itself: wrapped into a target of its own
    // it would take a heap block for every request.
    void setReply(Reply reply);

    static void *operator new(std::size_t size);
    static void operator delete(void *p);

    Registers registers;
    Reply reply;
    quint16 address = 0;
    quint8 unitId = 0;
    quint8 functionCode = 0;
    // The exception code of an exception reply (Modbus::ExceptionCode); EC_OK for any other
    // outcome, a failure without a reply too.
    quint8 exceptionCode = 0;
};

} // namespace zel
