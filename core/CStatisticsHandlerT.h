#pragma once

#include <gloox/statisticshandler.h>

#include <cstdio>
#include <string>

// Byte and connection counters of the sessions.
template <class T>
class CStatisticsHandlerT : public gloox::StatisticsHandler {
  public:
    CStatisticsHandlerT() { ReadStatistics(m_folder); }

    // Reads the counters of earlier runs from folder (one decimal number per file; a file that
    // cannot be read counts 0).
    void ReadStatistics(const std::string& folder) {
        m_folder = folder;
        m_loginCount = ReadCounter("login");
        m_connectCount = ReadCounter("connect");
        m_disconnectCount = ReadCounter("disconnect");
        m_totalSent = ReadCounter("totalSent");
        m_totalReceived = ReadCounter("totalRecived");
    }

    // Called by the library (and the tracked and raw sends) after every sent stanza.
    void handleStatistics(const gloox::StatisticsStruct stats) override {
        m_currentSent = static_cast<long>(stats.totalBytesSent);
        m_currentReceived = static_cast<long>(stats.totalBytesReceived);
    }

    // Each login: the session's bytes join the totals and the session counters restart.
    void CountLogin() {
        ++m_loginCount;
        CountExchange();
    }
    // Each account exchange: as a login, without counting one.
    void CountExchange() {
        m_totalSent += m_currentSent;
        m_totalReceived += m_currentReceived;
        m_currentSent = 0;
        m_currentReceived = 0;
    }
    void CountConnect() { ++m_connectCount; }
    // The counters as one line of text, byte counts in B, KB or MB.
    std::string FormatStatistics() const {
        char text[256];
        const Amount totalSent(m_totalSent + m_currentSent);
        const Amount totalReceived(m_totalReceived + m_currentReceived);
        const Amount sent(m_currentSent);
        const Amount received(m_currentReceived);
        std::snprintf(text, sizeof text,
                      "Login times: %ld, Connect times: %ld, Disconnect times: %ld, Total send: "
                      "%.2f %s, recv: %.2f %s, Current send: %.2f %s, recv: %.2f %s",
                      m_loginCount, m_connectCount, m_disconnectCount, totalSent.value,
                      totalSent.unit, totalReceived.value, totalReceived.unit, sent.value,
                      sent.unit, received.value, received.unit);
        return text;
    }
    void CountDisconnect() { ++m_disconnectCount; }

  protected:
    // A byte count scaled to the largest unit it exceeds.
    struct Amount {
        explicit Amount(long bytes) {
            if (bytes > kMega) {
                value = static_cast<double>(bytes) / kMega;
                unit = "MB";
            } else if (bytes > kKilo) {
                value = static_cast<double>(bytes) / kKilo;
                unit = "KB";
            } else {
                value = static_cast<double>(bytes);
                unit = "B";
            }
        }
        static constexpr long kKilo = 1024;
        static constexpr long kMega = 1048576;
        double value;
        const char* unit;
    };

    long ReadCounter(const char* name) const {
        long value = 0;
        if (FILE* file = std::fopen((m_folder + name).c_str(), "r")) {
            if (std::fscanf(file, "%ld", &value) != 1) {
                value = 0;
            }
            std::fclose(file);
        }
        return value;
    }

    std::string m_folder = "/mnt/sdcard/mireval/";
    long m_loginCount = 0;
    long m_connectCount = 0;
    long m_disconnectCount = 0;
    long m_totalSent = 0;
    long m_totalReceived = 0;
    long m_currentSent = 0;
    long m_currentReceived = 0;
};
