/*
 * Parses the tail of a command line into one file name per stream, collecting in a local result so
 * that the caller's parameters and redirection change only once the whole tail has been accepted.
 */
#include "shell/Redirection.h"

#include "shell/Delimiters.h"

namespace shell {

bool ParseRedirection(std::string& parameters, size_t start, Redirection& redirection) {
    Redirection found;
    size_t at = start;
    while (at < parameters.size() && (parameters[at] == '<' || parameters[at] == '>')) {
        Stream stream = Stream::Input;
        bool append = false;
        if (parameters[at++] == '>') {
            stream = Stream::Output;
            if (at < parameters.size() && parameters[at] == '&') {
                stream = Stream::Error;
                ++at;
            }
            if (at < parameters.size() && parameters[at] == '>') {
                append = true;
                ++at;
            }
        }
        at = SkipBlanks(parameters, at);
        size_t end = parameters.find_first_of(kDelimiters, at);
        if (end == std::string::npos) end = parameters.size();
        if (end == at) return false;
        std::string& name = found[size_t(stream)];
        // A second redirection of the same stream is malformed.
        if (!name.empty()) return false;
        // For ">&>LOG" the stream is Error and the stored name is ">LOG"; for "<LOG" it is Input
        // and plain "LOG".
        name = (append ? ">" : "") + parameters.substr(at, end - at);
        at = SkipBlanks(parameters, end);
    }
    parameters.resize(start);
    redirection = found;
    return true;
}

}  // namespace shell
