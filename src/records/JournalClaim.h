#pragma once

#include <QString>
#include <chrono>

namespace parvane {

/// Ownership of a caption journal among its writers, in this process and in others: whoever
/// holds the journal's exclusive advisory lock (flock) owns it. Only its owner appends records
/// to a journal, and only its owner joins it into its lesson's file and removes it; a load takes
/// a journal as left by an ended process only when it can take the lock at the moment it joins
/// it. The lock goes with the open file: closing it, or the process ending (even killed), lets
/// go, so a journal is never held by a writer that is gone.
///
/// A claim checks, once locked, that the journal's name still leads to the file it locked: an
/// owner that joined and removed the journal meanwhile leaves a file nobody may write to.
///
/// Any thread; one claim is used by one thread at a time.
class JournalClaim {
public:
    enum class Outcome {
        owned,   ///< open and locked, and the journal's name leads to it
        busy,    ///< another writer holds the journal
        missing, ///< there is no journal (a claim that does not create one)
        failed,  ///< the journal could not be opened or locked (`error`)
    };

    /// How long a writer on the main thread waits for another to let go: a load joins a journal
    /// in far less; a writer that holds on longer is still recording.
    static constexpr std::chrono::milliseconds writerPatience{500};

    JournalClaim() = default;
    JournalClaim(const JournalClaim&) = delete;
    JournalClaim& operator=(const JournalClaim&) = delete;
    JournalClaim(JournalClaim&& other) noexcept;
    JournalClaim& operator=(JournalClaim&& other) noexcept;
    /// Lets go (closes the file) unless the descriptor was handed over.
    ~JournalClaim();

    /// What the claimer does with the journal.
    enum class Access {
        join,   ///< an existing journal, opened to be read: to join it into its lesson
        append, ///< an existing journal, opened to be written to
        create, ///< opened to be written to, made (owner-only) when missing
    };

    /// Opens the journal at `path` and takes its lock, waiting up to `patience` for a holder to
    /// let go. Never through a link, and never waiting on a pipe or a device someone put in
    /// the journal's place.
    static JournalClaim take(const QString& path, Access access,
                             std::chrono::milliseconds patience);

    Outcome outcome() const { return outcome_; }
    bool owned() const { return outcome_ == Outcome::owned; }
    /// The system's error number of a failed claim.
    int error() const { return error_; }
    /// The open, locked file; -1 unless owned.
    int descriptor() const { return descriptor_; }
    /// Hands the open, locked file to the caller, who lets go by closing it.
    int release();
    /// Removes the journal's file while the lock is still held, then lets go: a writer that
    /// was waiting for the lock finds the name gone and makes a new journal.
    void remove(const QString& path);

private:
    Outcome outcome_ = Outcome::missing;
    int error_ = 0;
    int descriptor_ = -1;
};

} // namespace parvane
