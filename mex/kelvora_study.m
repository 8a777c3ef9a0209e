## KELVORA_STUDY  Fit every group of a table of trials or blocks, conditions jointly.
##
##   r = kelvora_study(data, 'x', COL, 'correct', COL, NAME, VALUE, ...)
##
## DATA is a struct of columns: one field per column, each a vector of numbers, a logical
## vector or a cell array of texts, all of one length (one row per trial, or per block with
## 'trials' or 'wrong'). The study is the one of the command-line program's kelvora study
## (docs/study.md; with conditions docs/joint.md): the same tables, to the bit.
##
## Options, as NAME, VALUE pairs:
##   'x', 'correct'       the columns of stimulus levels and of outcomes (1/0 per trial; with
##                        'trials' or 'wrong' the number correct of each row's block)
##   'trials', 'wrong'    the column of the number of trials, or wrong, of each block
##   'by'                 the grouping columns (a text or a cell array of texts)
##   'compare_within'     grouping columns on which compared groups agree
##   'conditions'         columns whose levels are fitted jointly within each group of 'by'
##   'model'              the joint model: a struct with one field per parameter (alpha,
##                        beta, gamma, lambda), each 'free', 'shared', 'fixed', a number or
##                        a struct of numbers by condition (fixed), a matrix (one column per
##                        condition; the parameter is theta times it) or '~ column' (a linear
##                        model over a numeric column); or its text 'lambda=shared,beta=shared'
##   'compare'            a model, or a cell array of models, each given as its differences
##                        from 'model' and tested against it by likelihood ratio
##   'prefs'              the job's options, e.g. sprintf('#shape Weibull\n#runs 999')
##
## R is a struct of tables, each a struct of columns: params, thresholds, slopes, fits,
## blocks, comparisons (with runs), with '#psi_cuts' in PREFS psi_thresholds and psi_slopes,
## and with conditions models, model_comparisons and coefficients; and seed, seed_given,
## summary (the readable summary), n_intervals and psi_cuts (the job's), groups (key, ok,
## error and the preference text prefs of each group), and the options' x, correct, by and
## conditions. kelvora_plot_study(R) draws it. Column names that are no identifiers are
## fields all the same: r.params.("quant_0.023").
##
## Example, one lapse rate and one slope per subject, thresholds free, tested against one
## threshold for all conditions:
##   r = kelvora_study(trials, 'x', 'level', 'correct', 'response', 'by', 'subject', ...
##                     'conditions', 'condition', ...
##                     'model', struct('lambda', 'shared', 'beta', 'shared'), ...
##                     'compare', struct('alpha', 'shared'), ...
##                     'prefs', sprintf('#shape Weibull\n#runs 999\n#random_seed 7'));
##   r.model_comparisons.p_boot
function r = kelvora_study(data, varargin)
  if (! isstruct(data) || numel(data) != 1)
    error('kelvora_study: DATA must be a struct of columns');
  endif
  if (mod(numel(varargin), 2) != 0)
    error('kelvora_study: options come as NAME, VALUE pairs');
  endif
  texts = {'x', 'correct', 'trials', 'wrong', 'prefs'};
  lists = {'by', 'compare_within', 'conditions'};
  options = struct('x', '', 'correct', '', 'trials', '', 'wrong', '', 'prefs', '', ...
                   'model', '', 'by', {{}}, 'compare_within', {{}}, 'conditions', {{}}, ...
                   'compare', {{}});
  for i = 1:2:numel(varargin)
    name = varargin{i};
    value = varargin{i + 1};
    if (! ischar(name))
      error('kelvora_study: an option name must be a text');
    endif
    if (any(strcmp(name, texts)))
      if (! ischar(value))
        error('kelvora_study: %s must be a text', name);
      endif
      options.(name) = value;
    elseif (any(strcmp(name, lists)))
      if (ischar(value))
        value = {value};
      endif
      if (! iscellstr(value))
        error('kelvora_study: %s must be a text or a cell array of texts', name);
      endif
      options.(name) = value;
    elseif (strcmp(name, 'model'))
      options.model = model_text(value);
    elseif (strcmp(name, 'compare'))
      if (! iscell(value))
        value = {value};
      endif
      options.compare = cellfun(@model_text, value, 'UniformOutput', false);
    else
      error('kelvora_study: unknown option ''%s''', name);
    endif
  endfor
  if (isempty(options.conditions) && (! isempty(options.model) || ! isempty(options.compare)))
    error('kelvora_study: model and compare need conditions');
  endif
  r = kelvora_study_mex(data, options);
  % What the figures label and group by (kelvora_plot_study).
  r.x = options.x;
  r.correct = options.correct;
  r.by = options.by;
  r.conditions = options.conditions;
endfunction

## The text of a joint model given as a struct of entries (or as text already).
function text = model_text(model)
  if (ischar(model))
    text = model;
    return;
  endif
  if (! isstruct(model) || numel(model) != 1)
    error('kelvora_study: a model is a struct of entries or its text');
  endif
  names = fieldnames(model);
  entries = cell(1, numel(names));
  for i = 1:numel(names)
    name = names{i};
    value = model.(name);
    if (ischar(value))
      value = strtrim(value);
      if (! isempty(value) && value(1) == '~')
        entries{i} = [name value];
      else
        entries{i} = [name '=' value];
      endif
    elseif (isnumeric(value) && isscalar(value))
      entries{i} = sprintf('%s=fixed(%.17g)', name, value);
    elseif (isnumeric(value) && ismatrix(value))
      lines = arrayfun(@(k) strjoin(arrayfun(@(v) sprintf('%.17g', v), value(k, :), ...
                                            'UniformOutput', false), ' '), ...
                      1:rows(value), 'UniformOutput', false);
      entries{i} = sprintf('%s=[%s]', name, strjoin(lines, '; '));
    elseif (isstruct(value))
      labels = fieldnames(value);
      pairs = cellfun(@(l) sprintf('%s=%.17g', l, value.(l)), labels, 'UniformOutput', false);
      entries{i} = sprintf('%s=fixed(%s)', name, strjoin(pairs', ', '));
    else
      error('kelvora_study: %s: not an entry of a model', name);
    endif
  endfor
  text = strjoin(entries, ',');
endfunction
