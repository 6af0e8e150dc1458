#pragma once
// How a kind of damage speaks of its files: the lines, JSON fields and
// plain words every view shows, and how a run's summary counts them. The
// findings and their words know a kind only through this; what a kind
// judges and writes is the kinds' own business (repair/kinds/).

#include "repair/findings/FactFields.h"
#include "repair/findings/NameText.h"

#include <string>
#include <vector>

namespace pelmark {

struct FileFinding;
enum class RepairRun;

// How the window speaks of a file of this kind to a person, in its
// grammatical gender.
struct PlainWords {
    std::string repaired;           // "исправлена"
    std::string tooDamaged;         // "слишком сильно повреждена"
    std::string readOnlyMark;       // "помечена только для чтения"
    std::string inUse;              // "открыта другой программой"
    std::string changedWhileAsked;  // "изменялась, пока был открыт вопрос"
    // The line a question asked again carries: why the numbers moved.
    std::string askedAgain;
};

// How the run's summary counts this kind's findings.
struct SummaryWords {
    // The table's own count: its figures lead every summary, shown even
    // when 0, with damaged ones split into those that can be repaired and
    // those that cannot. Other kinds come after, shown when not 0.
    bool leading = false;
    std::string jsonPrefix;     // before "damaged" and "repaired": "memo_"
    std::string damagedWords;   // "мемо-файлов с ошибкой"
    std::string repairedWords;  // "мемо-файлов восстановлено"
    // What one gauge counts: each counts one outcome of a run, so that an
    // alert on damage left stays quiet after a clean repair.
    enum class Outcome {
        Left,        // files left damaged after the run (too damaged ones among them)
        Repaired,    // files repaired in the run
        TooDamaged,  // files left damaged that no repair can mend, lost ones aside
        Lost,        // files whose contents are gone: nothing to mend
    };
    struct Metric {
        std::string name;  // "pelmark_memo_damaged"
        std::string help;
        Outcome counts = Outcome::Left;
    };
    std::vector<Metric> metrics;
};

class KindWords {
public:
    virtual ~KindWords() = default;

    // Its JSON lines' "type": "table", "memo".
    virtual const char* id() const = 0;
    // The lines of a finding: its path and verdict, and what became of it.
    virtual std::vector<std::string> lines(const FileFinding& finding, RepairRun run, NameStyle style) const = 0;
    // A finding's JSON fields, "type" excluded, in their order.
    virtual void fields(const FileFinding& finding, RepairRun run, FactFields& out) const = 0;
    virtual const SummaryWords& summaryWords() const = 0;
    virtual const PlainWords& plainWords() const = 0;
    // A file's facts for a person, after its path: "записей в заголовке:
    // 12, фактически: 10".
    virtual std::string factsInWords(const FileFinding& finding) const = 0;
    // Why a file no repair can mend was left, in a few plain words: the
    // kind's "слишком сильно повреждена", or the way out where there is one.
    virtual std::string tooDamagedReason(const FileFinding& finding) const = 0;
};

}  // namespace pelmark
