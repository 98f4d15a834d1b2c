#pragma once

#include <gloox/statisticshandler.h>

#include <string>

// Byte and connection counters of the sessions.
template <class T>
class CStatisticsHandlerT : public gloox::StatisticsHandler {
  public:
    // Called by the library (and the tracked and raw sends) after every sent stanza.
    void handleStatistics(const gloox::StatisticsStruct stats) override {
        m_currentSent = static_cast<long>(stats.totalBytesSent);
        m_currentReceived = static_cast<long>(stats.totalBytesReceived);
    }

    // Each login: the session's bytes join the totals and the session counters restart.
    void CountLogin() {
        ++m_loginCount;
        m_totalSent += m_currentSent;
        m_totalReceived += m_currentReceived;
        m_currentSent = 0;
        m_currentReceived = 0;
    }
    void CountConnect() { ++m_connectCount; }
    void CountDisconnect() { ++m_disconnectCount; }

  protected:
    std::string m_folder = "/mnt/sdcard/mireval/";
    long m_loginCount = 0;
    long m_connectCount = 0;
    long m_disconnectCount = 0;
    long m_totalSent = 0;
    long m_totalReceived = 0;
    long m_currentSent = 0;
    long m_currentReceived = 0;
};
