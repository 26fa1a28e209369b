/*
 * Creates each program window into its global pointer, and records a destroy action for each in
 * created. Teardown runs those actions last-first, clearing every global. created is the state
 * shared by all three functions: CreatedWindows lists it, and it is empty before CreateWindows and
 * after DestroyWindows.
 */
#include "app/Windows.h"

#include "articles/P10_servart.h"
#include "articles/P10_servinputplu.h"
#include "articles/P10_servmenuart.h"
#include "commands/P00_fp.h"
#include "commands/P00_msgform.h"
#include "fiscal/P10_fiskalizacija.h"
#include "fiscal/P10_ibfmfmnumber.h"
#include "fiscal/P10_pib.h"
#include "fiscal/P10_servmenufisk.h"
#include "fiscal/P11_porezi.h"
#include "fiscal/P11_vreme.h"
#include "fiscal/P11_zaglavlja.h"
#include "service/P04_param.h"
#include "service/P10_servdisp.h"
#include "service/P10_servmenuizv.h"
#include "service/P10_servmenutest.h"
#include "shell/JournalWindow.h"
#include "shell/P00_main.h"
#include "windowbase/P00_menubase.h"

#include <functional>

namespace {

struct Created {
    TForm* form;
    std::function<void()> destroy; // deletes it and clears its global
};
// The windows created so far, in the order of creation.
std::vector<Created> created;

// The lambda captures global by reference; it names a namespace-scope pointer, so the reference
// stays valid until destroy runs.
template <class Form> void Create(Form*& global) {
    global = new Form;
    created.push_back({global, [&global] {
                           delete global;
                           global = nullptr;
                       }});
}

} // namespace

void CreateWindows() {
    // Created first, so DestroyWindows deletes it last.
    Create(FormMainDanovik);
    Create(FormFP);
    Create(FormPib);
    Create(FormMsg);
    Create(FormFiskalizacija);
    Create(FormVreme);
    Create(FormZaglavlja);
    Create(FormParam);
    Create(FormIbfmFPNumber);
    Create(FormMenuBase);
    Create(FormServMenuFisk);
    Create(FormPorezi);
    Create(FormServMenuTest);
    Create(FormServMenuIzv);
    Create(FormServMenuArt);
    Create(FormServArt);
    Create(FormServInputPLU);
    Create(FormJournal);
    Create(FormServDisp);
}

void DestroyWindows() {
    while (!created.empty()) {
        // The entry is removed only after its destroy has run.
        created.back().destroy();
        created.pop_back();
    }
}

std::vector<TForm*> CreatedWindows() {
    std::vector<TForm*> forms;
    // Copies the pointers only; the forms stay owned through created.
    for (const Created& c : created)
        forms.push_back(c.form);
    return forms;
}
