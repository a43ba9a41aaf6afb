;;; extract-emacs.el --- the regexps of Emacs's own Lisp, as JSON lines  -*- lexical-binding: t -*-
;; Reads every .el and .el.gz file below a folder with Emacs's reader and writes, for each call of a
;; regexp function whose regexp argument is a string, {"pattern", "flags", "origin"}.
;;   emacs --batch -Q -l extract-emacs.el FOLDER
(require 'json)

(defconst extract-functions
  '((re-search-forward . 0) (re-search-backward . 0) (looking-at . 0) (looking-at-p . 0)
    (string-match . 0) (string-match-p . 0) (looking-back . 0) (replace-regexp-in-string . 0)
    (search-forward-regexp . 0) (search-backward-regexp . 0) (split-string . 1)))

(defvar extract-seen (make-hash-table :test 'equal))

(defun extract-walk (form origin)
  "Prints the regexps of FORM's calls, then walks its parts."
  (when (and (consp form) (proper-list-p form))
    (let ((spec (assq (car form) extract-functions)))
      (when spec
        (let ((arg (nth (1+ (cdr spec)) form)))
          (when (and (stringp arg) (not (gethash arg extract-seen)))
            (puthash arg t extract-seen)
            (princ (json-encode `((pattern . ,(substring-no-properties arg)) (flags . "") (origin . ,origin))))
            (terpri)))))
    (dolist (part form) (extract-walk part origin))))

(let ((files (sort (directory-files-recursively (car command-line-args-left) "\\.el\\(\\.gz\\)?\\'") #'string<)))
  (dolist (file files)
    (with-temp-buffer
      (condition-case nil
          (progn
            (insert-file-contents file)
            (goto-char (point-min))
            (while t (extract-walk (read (current-buffer)) file)))
        (error nil)))))
(setq command-line-args-left nil)
