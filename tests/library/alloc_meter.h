// What the heap gives to one thread while a CAllocMeter runs on it. The
// library test program replaces the global operator new and delete
// (alloc_meter.cpp), so every allocation of the program passes the meter;
// only the thread that started a meter is counted, so other threads of a
// test do not disturb it.
#pragma once

class CAllocMeter
{
public:
    CAllocMeter();
    ~CAllocMeter();
    CAllocMeter(const CAllocMeter &) = delete;
    CAllocMeter &operator=(const CAllocMeter &) = delete;

    // The number of allocations since the meter started.
    long GetCount() const
    {
        return m_nCount;
    }
    // The most the metered thread held at once since the meter started.
    long long GetPeak() const
    {
        return m_llPeak;
    }

    static void Taken(void *p);
    static void Given(void *p);

private:
    long m_nCount = 0;
    long long m_llNow = 0;
    long long m_llPeak = 0;
};
