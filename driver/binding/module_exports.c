/* The shared module is the core library linked whole; the version script
 * keeps only the entries the host looks up by name. This unit exists so the
 * module target has a source of its own. */
int zolpdsvg_module_unit;
