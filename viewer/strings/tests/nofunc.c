/* A shared object without the text function: not a language module. */
int vantel_lang_other(void) { return 1; }
