#pragma once

#include "link/LineSpeed.h"
#include "link/LowLatency.h"
#include "link/SerialPort.h"

#include <chrono>
#include <memory>
#include <string>

class NetworkPort;

enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct TComFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrEnable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool XonXoffOut = true;
    bool XonXoffIn = true;
};

struct TComTimeouts {
    int ReadInterval = 100;         // ms allowed between two received bytes
    int ReadTotalMultiplier = 100;  // ms per requested byte
    int ReadTotalConstant = 100;    // ms added to every read
    int WriteTotalMultiplier = 100; // ms per written byte
    int WriteTotalConstant = 1000;  // ms added to every write
};

// The port the printer hangs on, by its name: a serial device over POSIX termios, or a network
// serial server ("tcp://HOST:PORT", "rfc2217://HOST:PORT"), which Open reaches through a
// NetworkPort. The members are the line settings; they take effect at the next Open.
class TComPort : public SerialPort {
public:
    TComPort();
    ~TComPort() override;
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    std::string Port = "COM1";
    int BaudRate = 19200;
    int CustomBaudRate = 9600;
    int DataBits = 8;
    TParityBits Parity = TParityBits::prNone;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TComFlowControl FlowControl;
    TComTimeouts Timeouts;
    // A port opened only to look at it (the search for the printer) is left as it was found:
    // Open keeps the line settings and modem lines it finds, Close puts them back.
    bool RestoreOnClose = false;
    // How Open asks the driver for low latency; tests put a fake here.
    LowLatency::SerialIoctl LowLatencyIoctl = LowLatency::SystemIoctl;

    void Open() override;
    bool Connected() const override;
    // The open device's descriptor (a network port's socket), for a program that waits on several
    // lines at once (the relay); -1 when closed.
    int Handle() const;
    // The network port while one is open, for the relay, which must pass its bytes through it
    // (telnet's escapes); nullptr for a local device.
    NetworkPort* Network() const { return net_.get(); }
    void Close() override;
    void ClearBuffer(bool input, bool output) override;
    int Write(const void* buffer, int count) override;
    void ReleaseHeldOutput() override;
    int Read(void* buffer, int count) override;
    int ReadPart(void* buffer, int count, long long untilMs) override;
    long long WireMs(int count) const override;
    long long SilentReadMs(int count) const override {
        return 1LL * Timeouts.ReadTotalMultiplier * count + Timeouts.ReadTotalConstant;
    }

    // The system's error number of the last failure this port raised (EBUSY, EACCES, ...); 0
    // while none has been raised.
    int LastError() const;

    // "COM1" is /dev/ttyS0, a name with a '/' is a device path (a network port's name stays as
    // written), any other name lives in /dev/.
    static std::string DevicePath(const std::string& portName);

private:
    NetworkPort& Net();
    void KeepFoundSettings();
    void ApplyLineSettings();
    void ApplyModemLines();
    void ResumeOutput();
    int Unsent(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void Fail(const char* text, int error);
    int ReadTimed(unsigned char* bytes, int count, std::chrono::steady_clock::time_point firstByteDeadline,
                  std::chrono::steady_clock::time_point totalDeadline);
    int TakeReceived(unsigned char* bytes, int count);
    bool Receive();

    int fd_ = -1;
    int lastError_ = 0;
    std::unique_ptr<NetworkPort> net_;
    // What Open found, with RestoreOnClose: the driver's own settings, so that a rate without a
    // termios constant comes back as it was.
    std::unique_ptr<KernelLineSettings> found_;
    int foundModemLines_ = -1;
    // What one read() brought beyond what was asked: a reply arrives in one piece and is then
    // handed out byte by byte (SOH, LEN) and as its rest without further system calls.
    unsigned char received_[256];
    int receivedBegin_ = 0;
    int receivedEnd_ = 0;
};
