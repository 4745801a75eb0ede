/*
 * Formats what happens on the line as text and hands it to the FeedServer. Rows go through
 * publishRow, which may drop them for a slow reader, and are not even formatted while nobody is
 * connected; port changes, trips and sequence notes go through publishEvent.
 */
#include "feed/panel_feed.h"

#include "rows/feed_lines.h"
#include "rows/recorder.h"

namespace ondalis {

PanelFeed::PanelFeed(const std::string& path, const std::string& version, FeedServer::Limits limits)
    : server_(path,
              feedGreetingLine(version, isoUtc(std::chrono::system_clock::now())) + kRecordHeader,
              limits) {}

void PanelFeed::portOpened(const std::string& port, const std::string& device) {
    const std::string line = portOpenLine(port, device);
    server_.publishEvent(line);
    // Kept for readers that connect later: they get it after the welcome, until portClosed()
    // clears it.
    server_.setStateLine(line);
}

void PanelFeed::portClosed(const std::string& port, CloseReason why) {
    server_.publishEvent(portClosedLine(port, closeReasonText(why)));
    server_.setStateLine({});
}

void PanelFeed::frameReceived(const ReceivedFrame& frame) {
    if (server_.readerCount() > 0) server_.publishRow(formatRow(receivedRow(frame, zero_)));
}

void PanelFeed::strayByte(std::uint8_t byte, LineTime readAt) {
    // A byte read before the present unbroken run of readers began is left out; one read at that
    // very instant passes.
    if (server_.readerCount() > 0 && readAt >= server_.readersSince())
        server_.publishRow(formatRow(strayRow(byte, readAt, zero_)));
}

void PanelFeed::frameSent(const SentFrame& frame) {
    if (server_.readerCount() > 0) server_.publishRow(formatRow(sentRow(frame, zero_)));
}

void PanelFeed::tripped(const Trip& trip) {
    server_.publishEvent(tripLine(trip));
}

void PanelFeed::sequenceNoted(const SequenceNote& note) {
    server_.publishEvent(
        sequenceLine(note, std::chrono::duration<double>(note.at - zero_).count()));
}

}  // namespace ondalis
