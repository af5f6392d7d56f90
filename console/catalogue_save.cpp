/*
 * Saves the catalogue and, on failure, records the error's text in the activity before returning
 * it.
 */
#include "console/catalogue_save.h"

#include "context/activity.h"
#include "context/app_context.h"

Error saveCatalogue(AppContext& ctx) {
  Error e = ctx.catalogueFile.saveTargetData(ctx.catalogue);
  if (e) {
    ctx.activity.record(activityEventOf(activity::CatalogueNotSaved{e.text()}));
  }
  return e;
}
